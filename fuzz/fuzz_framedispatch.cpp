// SPDX-License-Identifier: MIT
// Received text, cut into frames that the service client counts, joins and
// dispatches.
//
// Input: byte 0 modulo 16 is the number n of frame bytes that follow, and
// byte 0 divided by 16, times 8, the cap on a message in UTF-8 bytes (0: the
// cap of the build); the rest is the text, read as UTF-8. Frame byte b takes
// the next (b & 0x3f) characters of the text as one frame (one more when it
// would end inside a surrogate pair, as the framework never splits a
// character), the last of its message when b & 0x80 is set; b & 0x40 drops the
// connection after that frame. Whatever text is left arrives as the final
// frame of the last message.
//
// Checked besides memory and undefined behaviour: a message is dispatched
// only with its last frame, at most once; a dispatched text is exactly the
// frames of that message joined, nothing of a message cut off before it; the
// object a receiver gets for it is what parsing that text gives; a message
// that grows past the cap is refused at that frame, and from then on nothing
// more is dispatched.

#include "fuzzsupport.h"
#include "morvikwebsocketclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

constexpr uint8_t FrameLengthMask = 0x3f;
constexpr uint8_t DropsConnection = 0x40;
constexpr uint8_t LastFrame = 0x80;

class FrameFeeder
{
public:
    FrameFeeder()
    {
        // Receivers read everything they are given: a reference into a
        // buffer that is already gone shows up here.
        QObject::connect(&mClient, &MorvikWebsocketClient::socketUpdateNewEvent, &mClient,
                         [this](const QString &message, int) { received(message); });
        QObject::connect(&mClient, &MorvikWebsocketClient::socketUpdateNewData, &mClient,
                         [this](const QString &message, int) { received(message); });
        QObject::connect(&mClient, &MorvikWebsocketClient::socketUpdateNewWarning, &mClient,
                         [this](int, const QJsonObject &content) {
                             QJsonDocument(content).toJson();
                             ++mEmissions;
                         });
    }

    void setCap(qint64 bytes) { mClient.setMaxAnswerBytes(bytes); }

    void frame(const QString &text, bool isLastFrame)
    {
        mPending += text;
        mPendingBytes += text.toUtf8().size();
        mTooLarge = mTooLarge || mPendingBytes > mClient.maxAnswerBytes();
        if (isLastFrame) {
            mMessage = mPending;
            mPending.clear();
            mPendingBytes = 0;
        }
        mEmissions = 0;
        const bool delivered = QMetaObject::invokeMethod(&mClient, "onTextFrameReceived", Q_ARG(QString, text),
                                                         Q_ARG(bool, isLastFrame));
        FuzzSupport::check(delivered, "the client has the slot onTextFrameReceived(QString, bool)");
        FuzzSupport::check(mEmissions <= (isLastFrame ? 1 : 0),
                           "a message is dispatched once, with its last frame");
        FuzzSupport::check(mClient.isAnswerTooLarge() == mTooLarge,
                           "a message is refused exactly when its UTF-8 bytes pass the cap");
        FuzzSupport::check(!mTooLarge || mEmissions == 0, "nothing is dispatched once a message passed the cap");
    }

    void dropConnection()
    {
        FuzzSupport::check(QMetaObject::invokeMethod(&mClient, "onDisconnected"),
                           "the client has the slot onDisconnected()");
        mPending.clear();
        mPendingBytes = 0;
    }

private:
    Q_DISABLE_COPY(FrameFeeder)

    void received(const QString &message)
    {
        FuzzSupport::check(message == mMessage, "the dispatched text is the message's frames joined");
        // A receiver takes the object the client parsed for the dispatch.
        FuzzSupport::check(mClient.messageObject(message) == QJsonDocument::fromJson(message.toUtf8()).object(),
                           "the dispatched object is the message text's own");
        ++mEmissions;
    }

    MorvikWebsocketClient mClient;
    QString mPending;
    qint64 mPendingBytes = 0;
    bool mTooLarge = false;
    QString mMessage;
    int mEmissions = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t frameCount = std::min<size_t>(data[0] % 16, size - 1);
    const uint8_t *frameBytes = data + 1;
    const size_t textStart = 1 + frameCount;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + textStart),
                                           qsizetype(size - textStart));

    FrameFeeder feeder;
    if (const int capEighths = data[0] / 16)
        feeder.setCap(capEighths * 8);
    qsizetype position = 0;
    for (size_t i = 0; i < frameCount; ++i) {
        const uint8_t frameByte = frameBytes[i];
        qsizetype length = qMin<qsizetype>(frameByte & FrameLengthMask, text.size() - position);
        if (length > 0 && text.at(position + length - 1).isHighSurrogate())
            ++length;
        const QString frame = text.mid(position, length);
        position += frame.size();
        feeder.frame(frame, frameByte & LastFrame);
        if (frameByte & DropsConnection)
            feeder.dropConnection();
    }
    feeder.frame(text.mid(position), true);
    return 0;
}
