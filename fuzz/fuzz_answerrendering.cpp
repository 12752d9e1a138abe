// An answer's text to the printed result, through the command handler's own
// slot for answers, as the tool takes it from the service client: parse, render,
// print. The input is the message text, read as UTF-8.

#include "commandhandler.h"
#include "fuzzsupport.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLog();
    // The result is printed on standard output; only producing it counts here.
    FuzzSupport::check(std::freopen("/dev/null", "w", stdout) != nullptr, "standard output goes to /dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString message = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    CommandHandler handler(std::chrono::seconds(1));
    int finished = 0;
    QObject::connect(&handler, &CommandHandler::done, &handler, [&finished] { ++finished; });
    FuzzSupport::check(QMetaObject::invokeMethod(&handler, "onEvent", Q_ARG(QString, message), Q_ARG(int, 120)),
                       "the handler has the slot onEvent(QString, int)");
    FuzzSupport::check(finished == 1, "every answer finishes the command once");
    return 0;
}
