// A window's published colour and name, as dashboard items store them: Color reads the attached
// window's background (clWindow without a window) and writing it colours the window.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/base/rtlPersistent.h"
// TColor and clWindow: a colour as documents store it, 0x00BBGGRR or a system colour 0xFF0000nn.
#include "slice_engine/highlight/fcxColor.h"

class TWForm : public rtl::TPersistent {
 public:
  explicit TWForm(QWidget* AWindow = nullptr) : FWindow(AWindow) {}

  QWidget* Window() const { return FWindow; }
  void SetWindow(QWidget* AWindow) { FWindow = AWindow; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& AName) { FName = AName; }
  TColor Color() const;
  // Nothing without a window.
  void SetColor(TColor AColor);
  // Applies Color to the window.
  void FillForm() { SetColor(Color()); }

 private:
  QPointer<QWidget> FWindow;
  std::string FName;
};

// Registers TWForm's published properties (Name, Color) with the program's class registry.
void RegisterWFormClass();
