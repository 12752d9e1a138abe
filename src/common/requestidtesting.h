// SPDX-License-Identifier: MIT
#ifndef REQUESTIDTESTING_H
#define REQUESTIDTESTING_H

// Test seam: places the request counter, so that a test can start from a
// known id or near the wrap-around without millions of calls. Compiled only
// into pelrix_common_testseams, which tests link; the programs never have it.
void setLastRequestIndexForTesting(int value);

#endif // REQUESTIDTESTING_H
