#pragma once

// The flag pictures the map shows over itself ("images/flag_*.png" under the data folder). A data
// folder without them gets simple ones drawn here, once; pictures a user put there are kept.

#include <QImage>
#include <QString>
#include <QStringList>

// The six flag kinds by the name of their file: "green", "yellow", "red", "white", "checker",
// "unflagged".
QStringList FlagImageKinds();
// A flag of that kind, size x size * 2 / 3 pixels: a cloth on a pole. Unknown kinds: unflagged.
QImage DrawFlagImage(const QString& kind, int size = 48);
// Writes the missing "images/flag_<kind>.png" files under folder; returns how many were written.
int EnsureFlagImages(const QString& folder);
