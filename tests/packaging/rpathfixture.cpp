// SPDX-License-Identifier: MIT
// A program linked with a search path that holds an empty and a relative
// entry, for the run-time search path check to find (tests/packaging).
int main()
{
    return 0;
}
