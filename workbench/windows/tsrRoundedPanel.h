// Rounded corners for a panel (the Qt side of the workbench's small tools).
#pragma once

#include <QWidget>

// Clips APanel to a rounded rectangle of its current size, with corners ACornerSize wide and high,
// and repaints it. Call again after a resize.
void SetRoundedPanel(QWidget* APanel, int ACornerSize);
