/*
 * Moves a mean field, held as frames over time and radius, between the model's arrays, a text file
 * and the parameter files it is saved beside. Frames arrive either from arrays in signal units or
 * from a file, and both paths set Loaded only after every array is filled. Copying out, checking
 * against scans and writing all give up at once when Loaded is false. The functions at the end
 * share one object, made on demand, and reach the model through the installed links, which can
 * refill the frames before they are saved.
 */
#include "distributions/CtotMovie.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "models/TempParameterFile.h"
#include "numerics/NumberLines.h"
#include "platform/ReplacingFile.h"
#include "platform/FilePresence.h"
#include "ui/Boxes.h"

std::unique_ptr<CCtotMovie> pCtotMovie;
bool CtotOverlayShown = false;
CtotMovieLinksRecord CtotMovieLinks;

namespace {

// The message ends without a newline, so it is flushed by hand to appear at once. It also serves a
// file that opened but could not be committed.
void ReportUnopened(const std::string& name) {
  std::printf("\n\aAttention: could not open %s", name.c_str());
  std::fflush(stdout);
}

// The values of a mean-field file read in groups of a known number (the
// header: two counts and four numbers; then the times, the radii and one row
// of the field per frame), in sequence across any white space, the rest of a
// line after a group passed over. Every value must be a whole number a float
// holds: a word that only begins with one ("3.0x") or a count that is no
// whole number ("12.5", whose ".5" shifted every later value) is damage,
// named with its line.
class MeanFieldWords {
 public:
  // Only a view is kept, so the text handed in must outlive this object.
  explicit MeanFieldWords(std::string_view text) : text_(text) {}

  // The next count values; empty, or why not.
  std::string Group(std::size_t count, std::vector<float>& out) {
    out.clear();
    for (std::size_t k = 0; k < count; ++k) {
      const std::string_view word = Next();
      // An empty word can only mean the end of the text, since white space is skipped first. With
      // 3 values wanted and 2 present, the loop stops at k = 2 and reports 1 missing.
      if (word.empty())
        return "the file ends after line " + std::to_string(line_) + ", " +
               std::to_string(count - k) + " values before the end of a group of " +
               std::to_string(count);
      float value = 0.0f;
      if (std::string why = FloatWordProblem(word, value); !why.empty())
        return LineWordProblem(line_, word, why);
      out.push_back(value);
    }
    // A group may span several lines; only the remainder of the line holding its last value is
    // dropped, so the next group starts on a fresh line.
    SkipRestOfLine();
    return {};
  }

 private:
  static bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  std::string_view Next() {
    while (at_ < text_.size() && IsSpace(text_[at_])) {
      if (text_[at_] == '\n') ++line_;
      ++at_;
    }
    const std::size_t start = at_;
    while (at_ < text_.size() && !IsSpace(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }
  void SkipRestOfLine() {
    while (at_ < text_.size() && text_[at_] != '\n') ++at_;
    // At the end of the text there is no newline to step over, and the line number stays as it is.
    if (at_ < text_.size()) ++at_, ++line_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

// A count of the header: a whole number from 1 on.
bool IsCount(float value) {
  // The range is tested first, which also turns away NaN, and the upper limit keeps a count within
  // an int.
  return value >= 1.0f && value <= 1e9f && std::floor(value) == value;
}

}  // namespace

// The meniscus, bottom, scale, rotor speed and file name keep their old values; they mean nothing
// until Loaded is true again.
void CCtotMovie::Clear() {
  Times = OneBasedArray<float>{};
  Radii = OneBasedArray<float>{};
  Frames = OneBasedMatrix<float>{};
  FrameCount = RadiusCount = 0;
  Loaded = false;
}

// All arrays passed in are one-based: radii and each field row are read from 1 to radialCount + 2,
// times and field from 1 to frameCount.
void CCtotMovie::SetFrames(int frameCount, int radialCount, const float* radii, const double* times,
                           const float* const* field, float meniscus, float bottom,
                           double signalPerConcentration, float rotorSpeed) {
  Clear();
  // Writing the tests as !(x > 0) rejects NaN as well as zero and negative positions. The old
  // frames are already gone when this returns.
  if (frameCount <= 0 || radialCount <= 0 || radii == nullptr || times == nullptr ||
      field == nullptr || !(meniscus > 0) || !(bottom > 0) || signalPerConcentration == 0)
    return;
  FrameMeniscus = meniscus;
  FrameBottom = bottom;
  FrameRotorSpeed = rotorSpeed;
  Scale = 1.0f;
  FrameCount = frameCount;
  RadiusCount = radialCount + 2;
  Times = OneBasedArray<float>(1, FrameCount);
  Radii = OneBasedArray<float>(1, RadiusCount);
  Frames = OneBasedMatrix<float>(1, FrameCount, 1, RadiusCount);
  for (int i = 1; i <= FrameCount; ++i) Times[i] = static_cast<float>(times[i]);
  for (int j = 1; j <= RadiusCount; ++j) Radii[j] = radii[j];
  // Turns signal into concentration: with 4 signal units per mg/ml the factor is 0.25, and a
  // signal of 2 is kept as 0.5.
  const double factor = Scale / signalPerConcentration;
  for (int k = 1; k <= FrameCount; ++k)
    for (int l = 1; l <= RadiusCount; ++l) Frames[k][l] = static_cast<float>(field[k][l] * factor);
  Loaded = true;
}

bool CCtotMovie::CopyToField(int& frameCount, int& radialCount, OneBasedArray<float>& radii,
                             OneBasedArray<double>& times, OneBasedMatrix<float>& field,
                             float& meniscusOut, float& bottomOut, float meniscusNow,
                             double signalPerConcentration) const {
  // Two of the radii are the extensions, so at least three are needed to leave one in between. On
  // false no output argument has been touched.
  if (!Loaded || RadiusCount < 3 || FrameCount < 1 || signalPerConcentration == 0) return false;
  frameCount = FrameCount;
  radialCount = RadiusCount - 2;
  times = OneBasedArray<double>(1, FrameCount);
  radii = OneBasedArray<float>(1, RadiusCount);
  field = OneBasedMatrix<float>(1, FrameCount, 1, RadiusCount);
  for (int i = 1; i <= FrameCount; ++i) times[i] = Times[i];
  const bool keep = meniscusNow == 0.0f || std::fabs(meniscusNow - FrameMeniscus) < 1e-5f;
  // The whole radius grid moves rigidly while the values stay with their index: a meniscus of 6.05
  // against 6.00 turns radius 6.50 into 6.55.
  const float shift = keep ? 0.0f : meniscusNow - FrameMeniscus;
  for (int j = 1; j <= RadiusCount; ++j) radii[j] = Radii[j] + shift;
  // The same factor as in SetFrames, now divided out, so 0.5 mg/ml at 4 signal units per mg/ml
  // gives 2 again. The caller's present signal per concentration is used, not the one the frames
  // were made with.
  const double factor = Scale / signalPerConcentration;
  for (int k = 1; k <= FrameCount; ++k)
    for (int l = 1; l <= RadiusCount; ++l) field[k][l] = static_cast<float>(Frames[k][l] / factor);
  // For any other meniscus the two outputs are left as the caller had them.
  if (meniscusNow == 0.0f) {
    meniscusOut = FrameMeniscus;
    bottomOut = FrameBottom;
  }
  return true;
}

bool CCtotMovie::CoversData(const ScanHeader& lastScan, const std::string& lastCovered) const {
  if (!Loaded) return false;
  if (lastScan.Rpm != FrameRotorSpeed) {
    ErrorBox("use external mean field: wrong rotor speed");
    return false;
  }
  // The last frame is taken as the latest, so the frame times must ascend.
  if (lastScan.Time > Times[FrameCount]) {
    ErrorBox("use external mean field: does not cover experimental time");
    // Without a scan inside the frames' span there is none to name.
    ErrorBox(lastCovered.empty()
                 ? std::string("please reload scans within the time of the mean field")
                 : "please reload scans not exceeding " + lastCovered);
    return false;
  }
  return true;
}

int CCtotMovie::Write() {
  if (!Loaded || FileName.empty()) return 0;
  // Unless the field is frozen, frames are refilled from a field in use, so the file holds the
  // model's present state and not an older copy. When frozen, the frames are written as they
  // stand.
  if (!(CtotMovieLinks.FreezeCtot && CtotMovieLinks.FreezeCtot()) && CtotMovieLinks.FieldInUse &&
      CtotMovieLinks.FieldInUse() && CtotMovieLinks.FillFromField)
    CtotMovieLinks.FillFromField();
  platform::ReplacingFile file(FileName);
  std::FILE* f = file.Stream();
  if (f == nullptr) {
    ReportUnopened(FileName + " (" + file.Why() + ")");
    return 0;
  }
  std::fprintf(f, "%d %d %f %f %f %f\n", FrameCount, RadiusCount,
               static_cast<double>(FrameMeniscus), static_cast<double>(FrameBottom),
               static_cast<double>(Scale), static_cast<double>(FrameRotorSpeed));
  for (int i = 1; i <= FrameCount; ++i) std::fprintf(f, "%f ", static_cast<double>(Times[i]));
  std::fprintf(f, "\n");
  for (int j = 1; j <= RadiusCount; ++j) std::fprintf(f, "%f ", static_cast<double>(Radii[j]));
  std::fprintf(f, "\n");
  for (int k = 1; k <= FrameCount; ++k) {
    for (int l = 1; l <= RadiusCount; ++l)
      std::fprintf(f, "%f ", static_cast<double>(Frames[k][l]));
    std::fprintf(f, "\n");
  }
  // Success is reported only after the commit, so a failure there counts as a failed write even
  // though every value was printed.
  if (file.Commit()) return 1;
  ReportUnopened(FileName + " (" + file.Why() + ")");
  return 0;
}

// The new name stays in FileName, so a later Write goes to the same file.
int CCtotMovie::SaveAs(const std::string& name) {
  if (!Loaded) return 0;
  FileName = name;
  return Write();
}

int CCtotMovie::Read(const std::string& name) {
  // Earlier frames are dropped before the file is even opened, so a failed read leaves the object
  // without frames.
  Clear();
  FileName = name;
  std::ifstream file(name, std::ios::binary);
  if (!file) {
    ReportUnopened(name);
    return 0;
  }
  std::stringstream buffer;
  buffer << file.rdbuf();
  // This named copy keeps the characters alive for the reader below, which only views them.
  const std::string text = buffer.str();
  MeanFieldWords in(text);
  // Every value is read before anything is allocated for it, so a header
  // claiming more than the file holds fails at the first missing value.
  std::vector<float> header, times, radiiValues, row;
  std::string problem = in.Group(6, header);
  // The header is indexed only if all six values were read, and the counts are checked before the
  // casts below, which are undefined for negative or NaN values.
  if (problem.empty() && !(IsCount(header[0]) && IsCount(header[1])))
    problem = "line 1 does not begin with the counts of frames and radii (whole numbers from 1)";
  std::vector<std::vector<float>> rows;
  if (problem.empty()) {
    const auto frames = static_cast<std::size_t>(header[0]);
    const auto radii = static_cast<std::size_t>(header[1]);
    problem = in.Group(frames, times);
    if (problem.empty()) problem = in.Group(radii, radiiValues);
    for (std::size_t k = 0; k < frames && problem.empty(); ++k) {
      problem = in.Group(radii, row);
      // A row cut short is stored too, but the problem it raised ends the loop and the rows are
      // discarded.
      rows.push_back(row);
    }
  }
  if (!problem.empty()) {
    ErrorBox("\n\aAttention: the mean field file " + name + " is damaged: " + problem +
             "; nothing of it is read");
    return 0;
  }
  const int frames = static_cast<int>(times.size());
  const int radii = static_cast<int>(radiiValues.size());
  FrameCount = frames;
  RadiusCount = radii;
  FrameMeniscus = header[2];
  FrameBottom = header[3];
  Scale = header[4];
  FrameRotorSpeed = header[5];
  Times = OneBasedArray<float>(1, frames);
  Radii = OneBasedArray<float>(1, radii);
  Frames = OneBasedMatrix<float>(1, frames, 1, radii);
  // The vectors count from 0 and the member arrays from 1, hence the i - 1 here and in the loops
  // below.
  for (int i = 1; i <= frames; ++i) Times[i] = times[static_cast<std::size_t>(i - 1)];
  for (int j = 1; j <= radii; ++j) Radii[j] = radiiValues[static_cast<std::size_t>(j - 1)];
  for (int k = 1; k <= frames; ++k)
    for (int l = 1; l <= radii; ++l)
      Frames[k][l] = rows[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(l - 1)];
  Loaded = true;
  return 1;
}

int EnsureCtotMovie() {
  if (!pCtotMovie) pCtotMovie = std::make_unique<CCtotMovie>();
  return 1;
}

void DeleteCtotMovie() {
  pCtotMovie.reset();
}

std::string CtotCompanionPath(const std::string& parameterFile) {
  return parameterFile + ".ctot";
}

void SaveCtotBesideParameters(const std::string& parameterFile) {
  // Without frames in hand, the model's field is used if it is in use; otherwise no companion file
  // is written.
  if (!pCtotMovie || !pCtotMovie->Loaded) {
    if (!(CtotMovieLinks.FieldInUse && CtotMovieLinks.FieldInUse() && CtotMovieLinks.FillFromField))
      return;
    EnsureCtotMovie();
    CtotMovieLinks.FillFromField();
  }
  // Tested again because the refill may have left the object without frames.
  if (pCtotMovie && pCtotMovie->Loaded) pCtotMovie->SaveAs(CtotCompanionPath(parameterFile));
}

void LoadCtotBesideParameters(platform::WindowHandle window, const std::string& parameterFile) {
  const std::string path = CtotCompanionPath(parameterFile);
  // No companion file is none to offer; one that cannot be read is said.
  if (const platform::FilePresence presence = platform::PresenceOfFile(path);
      !presence.Readable()) {
    // A missing companion is the ordinary case and passes silently; only one that exists but
    // cannot be read is worth a warning.
    if (!presence.Absent())
      platform::Current().ShowMessageBox(
          {window, "the mean field CTOT data " + path + " cannot be read (" + presence.why + ")",
           "NONIDEAL CTOT DATA", platform::BoxIcon::Warning, platform::BoxButtons::Ok});
    return;
  }
  EnsureCtotMovie();
  const platform::BoxAnswer answer = platform::Current().ShowMessageBox(
      {window, "also load mean field CTOT data from " + path + " ?", "NONIDEAL CTOT DATA",
       platform::BoxIcon::Question, platform::BoxButtons::YesNo});
  // Declining keeps any frames already held and leaves the correction options alone.
  if (answer != platform::BoxAnswer::Yes) return;
  // Read clears the object first, so a failed load also loses frames held before, while the
  // options stay unchanged.
  if (!pCtotMovie->Read(path)) {
    platform::Current().ShowMessageBox({window, "sorry loading CTOT DATA file failed",
                                        "select NONIDEAL CTOT DATA files", platform::BoxIcon::None,
                                        platform::BoxButtons::Ok});
    return;
  }
  CorrectionOptions.Ctot.UseExternalCtot = true;
  CorrectionOptions.Ctot.CtotFromDataOnly = false;
}
