#pragma once

// Names and values of the shell that the program chose itself (the rest come from the windows and
// the settings file).

// What a person reads: captions, questions, printed headers.
inline constexpr const char* kApplicationTitle = "Teskaro";
// The program's earlier name stays in what is stored and read back: the raw logs' names (a log is
// recognised by it) and the session markers written into them.
inline constexpr const char* kLogFileTitle = "Dravolin - Quor Teskaro";
inline constexpr const char* kProgramName = "teskaro";  // the program file's name
inline constexpr const char* kStartupDatabaseBackup = "lastdatabase.abs";
inline constexpr const char* kDefaultFeedServer = "127.0.0.1";
inline constexpr const char* kDefaultRelayAddress = "0.0.0.0";
inline constexpr const char* kDefaultRelayPort = "9000";
inline constexpr const char* kDefaultClientPort = "10030";
inline constexpr int kProcessInputIntervalMs = 125;
// The last drain of a closing window, one ordinary slice: a paced feed leaves less than that, and
// what a flood leaves is in the raw log.
inline constexpr int kCloseDrainMs = 250;
inline constexpr int kDisplayIntervalMs = 500;
inline constexpr int kStatusIntervalMs = 1000;
inline constexpr unsigned kDefaultAnnouncementColor = 0xFFFF00;  // blue-green-red
inline constexpr int kSessionStatusColumns = 6;
// Saved grid columns read back from a settings file: more than a grid can show are ignored (each
// key used to widen the grid once, so a hostile file took minutes to start).
inline constexpr int kMaxSavedGridColumns = 200;
inline constexpr int kMaxSavedColumnWidth = 4000;

// A last session rebuilt from its raw log at start plays it as fast as it decodes.
inline constexpr double kRestoreReplaySpeed = 99;
