// One remote directory entry and the parser that reads it from a line of a
// LIST reply in the EPLF, UNIX, VMS or MS-DOS format.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace ftp {

struct FtpFileStatus {
  enum SizeType { kSizeUnknown = 0, kSizeBinary = 1 };
  enum TimeType { kTimeUnknown = 0, kTimeExact = 1, kTimeRemoteMinute = 2, kTimeRemoteDay = 3 };
  enum IdType { kIdUnknown = 0, kIdFull = 1 };

  std::string name;
  // The folder that was listed.
  std::string path;
  bool isDirectory = false;
  bool isFile = false;
  int sizeType = kSizeUnknown;
  std::int64_t size = -1;
  int timeType = kTimeUnknown;
  std::int64_t time = 0;
  std::string attributes;
  std::string owner;
  std::string group;
  std::string linkCount;
  int idType = kIdUnknown;
  std::string id;

  void Clear() { *this = FtpFileStatus(); }
  bool operator==(const FtpFileStatus& other) const = default;
};

class FtpListingParser {
public:
  // `now` is the present moment the year of entries without one is guessed
  // from; by default the clock's.
  explicit FtpListingParser(std::time_t now = std::time(nullptr));

  // Clears the record, then fills it; false when the line is not recognised.
  bool Parse(FtpFileStatus& status, const std::string& line);

  // Seconds from 1970-01-01 00:00 UTC to 00:00 UTC of the day (month index 0
  // to 11); days beyond the end of a month run on into the next.
  static std::int64_t DayValue(std::int64_t year, std::int64_t month, std::int64_t day);
  // The year of an entry without one: the first from last year on whose date
  // lies less than 350 days back or in the future.
  std::int64_t GuessYear(std::int64_t month, std::int64_t day);

private:
  bool ParseFormat(FtpFileStatus& status, const std::string& line);
  bool ParseEplf(FtpFileStatus& status, const std::string& line);
  bool ParseUnix(FtpFileStatus& status, const std::string& line);
  bool ParseVms(FtpFileStatus& status, const std::string& line);
  bool ParseMsDos(FtpFileStatus& status, const std::string& line);

  std::int64_t timeBase_;
  std::int64_t now_;
  std::int64_t currentYear_ = -1;
};

} // namespace ftp
