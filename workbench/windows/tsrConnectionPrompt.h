// Lets a connection controller ask for the passwords its connections need through a prompt: the
// question names the connection. APrompt must outlive the controller's use of it.
#pragma once

#include "workbench/documents/tsrSource.h"
#include "workbench/windows/tsrPrompt.h"

void AskPasswordsThrough(TtsrConnectionController& AController, TtsrPrompt& APrompt);
