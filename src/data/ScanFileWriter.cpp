/*
 * Writes a scan as a description line, a header line and data lines, then puts the recorded file
 * times back. WriteScanFile settles the text and the header values and chooses the wavelength
 * format by data type. The array writers pass through WriteCurve, which wraps the arrays in a
 * curve, and join the curve writers in WriteLines, where the file is opened, filled and committed.
 */
#include "data/ScanFileWriter.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

#include "numerics/CCurve.h"
#include "numerics/CVector.h"
#include "platform/ReplacingFile.h"

// The range tests come before the cast because converting NaN or a value beyond long is undefined.
// With a 64-bit long, LONG_MAX becomes 2^63 as a double, one more than a long holds, so the test
// must be >= and not >.
long TruncateToLong(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(LONG_MAX)) return LONG_MAX;
  if (v <= static_cast<double>(LONG_MIN)) return LONG_MIN;
  return static_cast<long>(v);
}

namespace {

int TruncateWavelength(float v) {
  if (std::isnan(v)) return 0;
  // As a float this limit is 2147483648, already too large for an int, hence >=. An ordinary value
  // just loses its decimals: 279.6 gives 279.
  if (v >= 2147483647.0f) return INT_MAX;
  if (v <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(v);
}

// The first line of the file: a line end inside the text would turn the rest
// of it into a header line, so it becomes a blank.
std::string DescriptionLine(const std::string& text) {
  // Text that has either tag is left alone, so a rewritten scan does not collect a second one; any
  // other text gets "[T OK]" here.
  std::string line = HasTimeStampTag(text) ? text : "[T OK]" + text;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

// The fields are separated by single blanks. Type R, cell 1, 20 degrees, 40000.7 rpm, 3600.9 s,
// w^2t 5.25e10, 280 nm and column code 1 give "R 1 20.0 40000 3600 5.2500e+10 280 1"; the decimal
// form writes 280.000 instead.
void WriteHeaderLine(std::FILE* f, const ScanHeaderLineValues& v, bool decimalWavelength) {
  const long rpm = TruncateToLong(v.Rpm);
  const long time = TruncateToLong(v.Time);
  const double omega2t = static_cast<float>(v.Omega2t);
  if (decimalWavelength)
    std::fprintf(f, "%c %d %2.1f %ld %ld %1.4e %1.3f %d\n", v.DataType, v.Cell,
                 static_cast<double>(v.Temperature), rpm, time, omega2t,
                 static_cast<double>(v.Wavelength), v.ColumnCode);
  else
    std::fprintf(f, "%c %d %2.1f %ld %ld %1.4e %d %d\n", v.DataType, v.Cell,
                 static_cast<double>(v.Temperature), rpm, time, omega2t,
                 TruncateWavelength(v.Wavelength), v.ColumnCode);
}

// The curve is read from index 0 but third from index 1, so third must reach index n and its
// element 0 is not used. Without third, type P gets two columns and the other types a third column
// of zeros. A curve without x values gives no data lines.
void WriteDataLines(std::FILE* f, const CCurve& curve, const float* third, char type) {
  const int n = curve.x() ? static_cast<int>(curve.x()->count()) : 0;
  for (int k = 1; k <= n; ++k) {
    const double r = curve.x()->At(k - 1);
    const double s = curve.y()->At(k - 1);
    if (!third && type == 'P')
      std::fprintf(f, "   %1.4f  %1.5e \n", r, s);
    else
      std::fprintf(f, "   %1.4f  %1.5e   %1.5e \n", r, s,
                   third ? static_cast<double>(third[k]) : 0.0);
  }
}

bool WriteLines(const std::string& path, const CCurve& curve, const float* third,
                const std::string& text, const ScanFileTimes& times,
                const ScanHeaderLineValues& line, bool decimalWavelength) {
  platform::ReplacingFile file(path);
  std::FILE* f = file.Stream();
  if (f == nullptr) {
    std::printf("\n\aAttention: could not open %s (%s)", path.c_str(), file.Why().c_str());
    std::fflush(stdout);
    return false;
  }
  std::fprintf(f, "%s\n", DescriptionLine(text).c_str());
  WriteHeaderLine(f, line, decimalWavelength);
  WriteDataLines(f, curve, third, line.DataType);
  // The times are restored only once the new content is committed. A failed restore does not
  // change the result, as the data are already written.
  if (!file.Commit()) return false;
  if (times.FileTimesValid) RestoreFileTimes(path, times);
  return true;
}

bool WriteCurve(const std::string& path, int pointCount, float* radius, float* signal,
                const float* third, const std::string& text, const ScanFileTimes& times,
                const ScanHeaderLineValues& line, bool decimalWavelength) {
  // A negative count becomes 0; converted directly, -1 would turn into 4294967295 points.
  const unsigned n = pointCount > 0 ? static_cast<unsigned>(pointCount) : 0u;
  CVector x, y;
  x.AttachFrom(radius, n, 1);
  y.AttachFrom(signal, n, 1);
  // The curve is built on the addresses of x and y, so both must live until WriteLines returns.
  const CCurve curve(&x, &y);
  return WriteLines(path, curve, third, text, times, line, decimalWavelength);
}

// The text of line 1 and whether it is to carry the "[T OK]" tag.
std::string ChooseDescription(const char* description, bool stampChecked,
                              const ScanHeader& header) {
  bool stamp = stampChecked;
  // A given description wins over the header's, but the header's tag is carried over as "[T OK]":
  // given "cell 2" and a header text "[T OK]old", the result is "[T OK]cell 2" even with
  // stampChecked false.
  if (description) {
    const std::string given(description);
    if (HasTimeStampTag(given)) return given;
    if (HasTimeStampTag(header.Description)) stamp = true;
    return stamp ? "[T OK]" + given : given;
  }
  if (HasTimeStampTag(header.Description)) return header.Description;
  return stamp ? "[T OK]" + header.Description : header.Description;
}

}  // namespace

ScanHeaderLineValues HeaderLineValuesOf(const ScanHeader& h) {
  // The values fill ScanHeaderLineValues by position, so this order must follow its members.
  // RecordedTime goes into Time, so the header's working Time does not reach the file.
  return {h.DataType,     h.Cell,    h.Temperature, h.Rpm,
          h.RecordedTime, h.Omega2t, h.Wavelength,  h.ColumnCode};
}

bool WriteScanFile(const std::string& path, int pointCount, float* radius, float* signal,
                   const float* third, const char* description, bool stampChecked,
                   const ScanHeader& header) {
  const std::string text = ChooseDescription(description, stampChecked, header);
  const ScanFileTimes times = FileTimesOf(header);
  const ScanHeaderLineValues line = HeaderLineValuesOf(header);
  // Only the number format differs between the two paths: the WV writer keeps three decimals of
  // the wavelength, the other cuts it to a whole number.
  if (header.DataType == 'W' || header.DataType == 'V')
    return WriteScanFileCurveWV(path, pointCount, radius, signal, third, text, stampChecked, times,
                                line);
  return WriteScanFileCurve(path, pointCount, radius, signal, third, text, stampChecked, times,
                            line);
}

bool WriteScanFileCurve(const std::string& path, int pointCount, float* radius, float* signal,
                        const float* third, const std::string& text, bool,
                        const ScanFileTimes& times, const ScanHeaderLineValues& line) {
  return WriteCurve(path, pointCount, radius, signal, third, text, times, line, false);
}

bool WriteScanFileCurveWV(const std::string& path, int pointCount, float* radius, float* signal,
                          const float* third, const std::string& text, bool,
                          const ScanFileTimes& times, const ScanHeaderLineValues& line) {
  return WriteCurve(path, pointCount, radius, signal, third, text, times, line, true);
}

// Takes the curve as it stands, without the wrapping done in WriteCurve, so no separate point
// count is needed.
bool WriteScanFileLines(const std::string& path, const CCurve& curve, const float* third,
                        const std::string& text, const ScanFileTimes& times,
                        const ScanHeaderLineValues& line) {
  return WriteLines(path, curve, third, text, times, line, false);
}

bool WriteScanFileLinesWV(const std::string& path, const CCurve& curve, const float* third,
                          const std::string& text, const ScanFileTimes& times,
                          const ScanHeaderLineValues& line) {
  return WriteLines(path, curve, third, text, times, line, true);
}
