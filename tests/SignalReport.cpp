// A program for the tests of the process starters: writes the "Sig…" lines
// of its own /proc status (blocked, ignored, caught) into the file named by
// its one argument, through a temporary file and a rename, so a report that
// exists is whole. No shell in between, which would change what is seen.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
  if (argc != 2)
    return 2;
  std::ifstream status("/proc/self/status");
  std::string line;
  std::ostringstream report;
  while (std::getline(status, line))
    if (line.rfind("Sig", 0) == 0)
      report << line << '\n';
  const std::string path = argv[1];
  {
    std::ofstream out(path + ".part");
    out << report.str();
    if (!out.flush())
      return 1;
  }
  return std::rename((path + ".part").c_str(), path.c_str()) == 0 ? 0 : 1;
}
