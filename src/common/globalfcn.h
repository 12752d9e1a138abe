#ifndef GLOBALFCN_H
#define GLOBALFCN_H

#include <QObject>

class GlobalFcn : public QObject
{
    Q_OBJECT

public:
    explicit GlobalFcn(QObject *parent = nullptr);
    ~GlobalFcn() override;

    // A new id for a request of the given type code: a process-wide counter
    // followed by the code written with two digits.
    static int generateRequestID(int type);
    // The type code carried in the last two decimal digits of an id.
    static int getStreamTypeFromRequestID(int requestID);

private:
    Q_DISABLE_COPY(GlobalFcn)
};

#endif // GLOBALFCN_H
