#ifndef REQUESTIDTESTING_H
#define REQUESTIDTESTING_H

// Test seam: lets a test place the request counter near its wrap-around
// without millions of calls. Nothing but tests includes this header.
void setLastRequestIndexForTesting(int value);

#endif // REQUESTIDTESTING_H
