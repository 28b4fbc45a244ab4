#pragma once
// Windows has no <sys/wait.h>: _pclose and system() give the exit code
// itself, so a status always means a normal exit with that code.
#define WIFEXITED(status) ((void)(status), 1)
#define WEXITSTATUS(status) (status)
