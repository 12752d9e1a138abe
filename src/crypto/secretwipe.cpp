// SPDX-License-Identifier: MIT
#include "secretwipe.h"
#ifdef PELRIX_TEST_SEAMS
#include "secretwipetesting.h"
#endif

#include <string.h>

#include <utility>

#ifdef PELRIX_TEST_SEAMS
namespace {
bool recordingWipes = false;
WipedSecrets recordedWipes;
} // namespace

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
    if (!text.isEmpty()) {
#ifdef PELRIX_TEST_SEAMS
        if (recordingWipes)
            recordedWipes.texts.append(QString(text.constData(), text.size()));
#endif
        explicit_bzero(text.data(), size_t(text.size()) * sizeof(QChar));
    }
}

void wipeSecret(QByteArray &bytes)
{
    if (!bytes.isEmpty()) {
#ifdef PELRIX_TEST_SEAMS
        if (recordingWipes)
            recordedWipes.bytes.append(QByteArray(bytes.constData(), bytes.size()));
#endif
        explicit_bzero(bytes.data(), size_t(bytes.size()));
    }
}
