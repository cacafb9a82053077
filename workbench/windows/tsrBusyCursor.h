// Shows the busy cursor while it lives (a scope guard); nests, and does nothing without a GUI
// application.
#pragma once

class TtsrBusyCursor {
 public:
  TtsrBusyCursor();
  ~TtsrBusyCursor();
  TtsrBusyCursor(const TtsrBusyCursor&) = delete;
  TtsrBusyCursor& operator=(const TtsrBusyCursor&) = delete;

 private:
  bool FActive;
};
