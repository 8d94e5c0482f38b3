// idle-program: a process for the tests of the process list. It does nothing until it is killed,
// whatever its name and arguments, so a test can show it as any program ("wine C:\x\game.exe").

#include <unistd.h>

int main() {
  for (;;) ::pause();
}
