#pragma once

// A gzip file read as the bytes it holds, inflated a piece at a time (one or more gzip members, as
// gzip writes them). Damaged or cut-off data ends the reading with an error the caller can show
// (errorString: "the gzip data is damaged: ..." or "the gzip data ends early").

#include <QByteArray>
#include <QIODevice>
#include <memory>

struct GzipState;

class GzipDevice : public QIODevice {
 public:
  // Reads from source (opened for reading), which the device keeps.
  explicit GzipDevice(std::unique_ptr<QIODevice> source);
  ~GzipDevice() override;

  // Whether bytes begin as a gzip member does.
  static bool HasGzipMagic(const QByteArray& head);

  bool isSequential() const override { return true; }
  bool atEnd() const override;
  qint64 bytesAvailable() const override;
  // The compressed bytes read so far, of sourceSize() in all: how far the reading has come.
  qint64 sourcePos() const;
  qint64 sourceSize() const;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  bool Inflate();

  std::unique_ptr<QIODevice> source_;
  std::unique_ptr<GzipState> state_;
  QByteArray input_;
  QByteArray output_;
  qsizetype outputAt_ = 0;
  bool finished_ = false;
  bool failed_ = false;
};
