#pragma once

// Low-level file descriptors of the C runtime.

#include <cstdio>

extern "C" {
int _dup2(int fd1, int fd2);
int _fileno(FILE *stream);
}
