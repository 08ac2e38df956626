/*
 * Sets a terminal raw with flow control and echo off, so that a read returns as soon as one byte
 * has arrived.
 */
#include "tools/raw_terminal.hpp"

#include <termios.h>

namespace kerno::sim {

void MakeRaw(int fd) {
  termios settings{};
  ::tcgetattr(fd, &settings);
  ::cfmakeraw(&settings);
  settings.c_iflag &= ~(IXON | IXOFF | IXANY);
  settings.c_lflag &= ~(ECHO | ECHONL);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &settings);
}

}  // namespace kerno::sim
