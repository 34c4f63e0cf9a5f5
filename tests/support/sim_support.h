// Test support for the platform layer in the stand-in: each test gets a fresh
// temporary folder that serves as the "mass:" device, a timer stepped by hand and
// a free handle table.
#pragma once

#include <gtest/gtest.h>

#include <string>

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host path of a file in the test's folder.
  std::string HostPath(const std::string& name) const;
  void WriteHostFile(const std::string& name, const std::string& contents) const;
  // The file's contents; "<missing>" when it cannot be read.
  std::string ReadHostFile(const std::string& name) const;

  std::string folder;
};

// The stand-in's call log as one text, a line each.
std::string SimTest_CallLogText();
