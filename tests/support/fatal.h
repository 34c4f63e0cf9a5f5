// Death-test helpers: the engine prints its fatal messages on standard output, so
// the child sends standard output to standard error, where GoogleTest reads it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#define KELVO_TO_STDERR() (std::fflush(stdout), ::dup2(2, 1))

// The statement must end the program through Sys_Error with exactly this message
// (Sys_Error adds one line end of its own).
#define EXPECT_SYS_ERROR(statement, message) \
  EXPECT_EXIT(                               \
      {                                      \
        KELVO_TO_STDERR();                   \
        statement;                           \
      },                                     \
      ::testing::ExitedWithCode(1), ::testing::HasSubstr(std::string("Sys_Error: ") + (message) + "\n"))

// The statement must exit with the given status and print this text.
#define EXPECT_EXIT_PRINTING(statement, status, text) \
  EXPECT_EXIT(                                        \
      {                                               \
        KELVO_TO_STDERR();                            \
        statement;                                    \
      },                                              \
      ::testing::ExitedWithCode(status), ::testing::HasSubstr(text))
