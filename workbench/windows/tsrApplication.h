// The program's start-up steps that the program and its GUI tests share: the application's names
// and the registration of the classes that documents stream.
#pragma once

inline constexpr const char* ApplicationTitle = "Orvo Tessar Business Intelligence";

// Requires a QApplication.
void InitializeApplication();
