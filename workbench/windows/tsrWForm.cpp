/*
 * Maps a stored colour to and from the background role of a window's palette, and registers the
 * properties through which name and colour are streamed. The window is held by a QPointer, so one
 * that has been destroyed is treated like none at all.
 */
#include "workbench/windows/tsrWForm.h"

#include <QApplication>
#include <QPalette>

#include "platform/streaming/rtlClassRegistry.h"

namespace {

// Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255. Of the system colours,
// clWindow takes the palette's Base and the others its Window colour.
QColor ToQColor(TColor AColor) {
  const auto value = static_cast<uint32_t>(AColor);
  if ((value & 0xFF000000u) == 0xFF000000u) {
    const QPalette palette = QApplication::palette();
    return value == static_cast<uint32_t>(clWindow) ? palette.color(QPalette::Base)
                                                    : palette.color(QPalette::Window);
  }
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Yields plain RGB only, so a system colour that was set reads back as the colour it resolved to.
TColor FromQColor(const QColor& AColor) {
  return static_cast<TColor>(AColor.red() | (AColor.green() << 8) | (AColor.blue() << 16));
}

}  // namespace

TColor TWForm::Color() const {
  if (!FWindow) return clWindow;
  return FromQColor(FWindow->palette().color(FWindow->backgroundRole()));
}

void TWForm::SetColor(TColor AColor) {
  if (!FWindow) return;
  QPalette palette = FWindow->palette();
  palette.setColor(FWindow->backgroundRole(), ToQColor(AColor));
  FWindow->setPalette(palette);
  // Without this a child widget does not paint its palette background, and the new colour would
  // not show.
  FWindow->setAutoFillBackground(true);
}

void RegisterWFormClass() {
  rtl::TClassRegistry::Global()
      .Register<TWForm>("TWForm")
      .Property("Name", &TWForm::Name, &TWForm::SetName)
      .Default(std::string())
      .Property("Color", &TWForm::Color, &TWForm::SetColor)
      .Default(int64_t{clWindow});
}
