#pragma once

// The main window's options that the model, the decoder and the drain keep a copy of. The window
// applies them after every click and load; teskaro-headless applies the same, read from the same
// settings file, so that one data folder gives one session whichever program follows the feed.

struct DisplayOptions;
class IniFile;
class InputDrain;
class TRMON;
struct Session;

// Copies the options into the model's settings, the session, the decoder and the drain (either may
// be null).
void ApplyMainOptions(const DisplayOptions& options, Session& session, TRMON* decoder, InputDrain* drain);

// The check marks the program settings file keeps of the main window's options ([frmMain]) over
// `options`; an item the file does not name keeps its value.
void ReadMainOptionMarks(const IniFile& ini, DisplayOptions& options);
