#pragma once

// What a catch-all handler caught, in words for the error log.

#include <QString>

// The message of the exception being handled (its what()), or a word that it was no standard
// exception. Only inside a catch block.
QString CaughtFaultText();
