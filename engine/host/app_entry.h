// The C entry point of the App library, found by name at run time. Plain C types and one pointer,
// so the program and the library agree on it without sharing a C++ layout beyond BinaryMessenger.
#pragma once

class QWidget;

namespace zelvo {
class BinaryMessenger;
}

// Bumped whenever ZelvoAppEntryArgs changes shape; App refuses a version it does not know.
#define ZELVO_APP_ENTRY_ABI_VERSION 1

extern "C" {

struct ZelvoAppEntryArgs {
    int abiVersion;                      // ZELVO_APP_ENTRY_ABI_VERSION of the program
    zelvo::BinaryMessenger* messenger;   // App's side of the channels; owned by the program
    int argc;                            // the program's arguments, valid while the program runs
    char** argv;
};

// Starts App and returns its root view, which the program then owns; null when App cannot start.
// Called once, on the main thread, with the QApplication running. Defined by App only: the program
// never links it, it looks it up by name.
QWidget* zelvo_app_main(const ZelvoAppEntryArgs* args);
typedef QWidget* (*ZelvoAppMainFunction)(const ZelvoAppEntryArgs* args);
}

#define ZELVO_APP_ENTRY_SYMBOL "zelvo_app_main"
