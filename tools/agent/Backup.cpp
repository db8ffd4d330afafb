// placeholder, filled in below
#include "Tasks.h"
#include <cstdio>
namespace agent {
int Backup(const std::string&) { std::fputs("zeduduza-agent: backup is not built yet\n", stderr); return 1; }
int Restore(const std::string&) { std::fputs("zeduduza-agent: restore is not built yet\n", stderr); return 1; }
}
