// SPDX-License-Identifier: MIT
#include "secretwipe.h"
#ifdef PELRIX_TEST_SEAMS
#include "secretwipetesting.h"
#endif

#include <string.h>

#include <utility>

namespace {

#ifdef PELRIX_TEST_SEAMS
bool recordingWipes = false;
WipedSecrets recordedWipes;

QList<QString> &recordOf(const QString &)
{
    return recordedWipes.texts;
}

QList<QByteArray> &recordOf(const QByteArray &)
{
    return recordedWipes.bytes;
}
#endif

// data() detaches a shared text before it is overwritten.
template <typename Text>
void overwrite(Text &text)
{
    if (text.isEmpty())
        return;
#ifdef PELRIX_TEST_SEAMS
    if (recordingWipes)
        recordOf(text).append(Text(text.constData(), text.size()));
#endif
    explicit_bzero(text.data(), size_t(text.size()) * sizeof(*text.constData()));
}

} // namespace

#ifdef PELRIX_TEST_SEAMS
void startRecordingWipesForTesting()
{
    recordedWipes = {};
    recordingWipes = true;
}

WipedSecrets takeRecordedWipesForTesting()
{
    recordingWipes = false;
    return std::exchange(recordedWipes, {});
}
#endif

void wipeSecret(QString &text)
{
    overwrite(text);
}

void wipeSecret(QByteArray &bytes)
{
    overwrite(bytes);
}
