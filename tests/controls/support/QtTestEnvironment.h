// One QApplication for every GUI test of an executable, on the platform the test runner sets
// (offscreen). It is made when the tests start, not when ctest lists them; a folder's support
// source registers it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

class TQtTestEnvironment : public ::testing::Environment {
 public:
  // AInitialize, when given, runs once the application is made.
  explicit TQtTestEnvironment(void (*AInitialize)() = nullptr) : FInitialize(AInitialize) {}

  void SetUp() override {
    FApplication = std::make_unique<QApplication>(FArgc, FArgv);
    if (FInitialize != nullptr) FInitialize();
  }
  void TearDown() override { FApplication.reset(); }

 private:
  void (*FInitialize)();
  int FArgc = 1;
  char FName[16] = "tessar-test";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QApplication> FApplication;
};
