/*
 * Pushes one override cursor on construction and pops it on destruction, remembering in between
 * whether there was a GUI application.
 */
#include "workbench/windows/tsrBusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

TtsrBusyCursor::TtsrBusyCursor() : FActive(qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
  if (FActive) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

TtsrBusyCursor::~TtsrBusyCursor() {
  if (FActive) QGuiApplication::restoreOverrideCursor();
}
