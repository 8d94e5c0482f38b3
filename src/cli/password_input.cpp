/*
 * Reads a password from standard input and keeps terminal echo off only while it is typed. The
 * saved terminal settings sit in g_savedTerminal, so the signal handler can put them back when
 * SIGINT or SIGTERM arrives at the prompt.
 */
#include "cli/password_input.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

namespace {

// Written by ReadPassword before echo is switched off, and read by RestoreAndStop.
termios g_savedTerminal{};

// Ctrl-C at the prompt must not leave the terminal without echo.
void RestoreAndStop(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
  // Resetting to the default action before re-raising ends the process as the signal would have,
  // instead of calling this handler again.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

std::string ReadLine() {
  std::string line;
  std::getline(std::cin, line);
  // A line typed as "abc\r\n" yields "abc".
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

}  // namespace

std::string ReadPassword(const std::string& prompt) {
  // When input is piped, or its settings cannot be read, there is no prompt and no echo change.
  if (::isatty(STDIN_FILENO) == 0 || ::tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0) {
    return ReadLine();
  }
  std::cout << prompt << std::flush;
  termios silent = g_savedTerminal;
  silent.c_lflag &= static_cast<tcflag_t>(~ECHO);
  // The handlers are installed before echo goes off, so an interrupt can never leave the terminal
  // silent.
  const auto previousInterrupt = std::signal(SIGINT, RestoreAndStop);
  const auto previousTerminate = std::signal(SIGTERM, RestoreAndStop);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  std::string password = ReadLine();
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
  std::signal(SIGINT, previousInterrupt);
  std::signal(SIGTERM, previousTerminate);
  // The Enter key was not echoed, so the output moves on to a fresh line here.
  std::cout << std::endl;
  return password;
}
