// A source outside the platform module that reaches the system directly:
// the test LayeringRefusesSystemHeaders expects the layering check to fail on it.
#include <windows.h>
#include <sqlite3.h>
