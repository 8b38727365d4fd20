/* Stands in for sqlite3.dll beside the SQLite plug-in in the Wine tests: only the version queries
 * that the plug-in registers. */
#define FAKE_SQLITE_EXPORT __declspec(dllexport)

FAKE_SQLITE_EXPORT const char* sqlite3_libversion(void) { return "3.99.0-test"; }

FAKE_SQLITE_EXPORT int sqlite3_libversion_number(void) { return 3099000; }

FAKE_SQLITE_EXPORT const char* sqlite3_sourceid(void) { return "test double"; }
