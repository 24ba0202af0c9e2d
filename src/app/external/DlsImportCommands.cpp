// The commands of "Convert DLS Data To TALUVO Format", the mean DLS save and
// the CD stub: each asks for the export, the output file and what the export
// lacks, then runs its importer.
#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/calculators/NumberForm.h"
#include "app/support/CommandTable.h"
#include "app/external/ExternalPrograms.h"
#include "app/models/ModelCommandSupport.h"
#include "app/support/WindowHelpers.h"
#include "app/support/TXLAWindow.h"
#include "data/DlsLoading.h"
#include "data/ScanDataSet.h"
#include "platform/Window.h"
#include "tools/DlsImporters.h"

namespace {

constexpr const char* kDlsCaption = "MAKE DLS DATA";
constexpr const char* kSaveFormatted = "select filename for saving formatted data files";
constexpr const char* kSaveTaluvo = "select filename for saving taluvo formatted data file";

// Returns false on cancel and leaves sources untouched. The pattern serves both as the filter and
// as the name first shown. The whole chosen list is handed on, but RunImportCommand uses just the
// first entry unless the command takes several.
bool ChooseSources(TXLAWindow& window, const char* pattern, const char* extension,
                   std::vector<std::string>& sources) {
  platform::FileDialogRequest file;
  file.owner = window.Handle();
  file.title = "select data file";
  file.filters = {{std::string("export files (") + pattern + ")", {pattern}}};
  file.initialFolder = DataFileLocation.DataFolder;
  file.fileName = pattern;
  file.defaultExtension = extension;
  file.mustExist = true;
  if (!platform::Current().ShowOpenFileDialog(file) || file.chosen.empty()) return false;
  sources = file.chosen;
  return true;
}

// The file need not exist yet, and a cancel leaves output as it was. Import commands start from
// the default name, while the mean save passes its own.
bool ChooseOutput(TXLAWindow& window, const char* title, std::string& output,
                  const std::string& initial = "00001.dlsdat") {
  platform::FileDialogRequest file;
  file.owner = window.Handle();
  file.title = title;
  file.filters = {{"DLS data (*.dlsdat)", {"*.dlsdat"}}};
  file.initialFolder = DataFileLocation.DataFolder;
  file.fileName = initial;
  file.defaultExtension = "dlsdat";
  file.mustExist = false;
  if (!platform::Current().ShowSaveFileDialog(file) || file.chosen.empty()) return false;
  output = file.chosen.front();
  return true;
}

// Viscosity (poise), refractive index, wavelength (nm, passed in m), angle
// and temperature, as the Protein Solutions and Wyatt commands ask them.
bool AskOptics(TXLAWindow& window, float wavelengthDefault, bool confirmWavelength,
               std::vector<float>& v) {
  // The label asks for nanometres and the typed value stays in them until v is filled at the end.
  std::vector<NumberField> in = {{"absolute viscosity of solvent (Poise)", 0.01002f},
                                 {"refractive index of solvent", 1.333f},
                                 {"laser wavelength (nm)", wavelengthDefault}};
  if (!AskNumbers(window, kDlsCaption, in)) return false;
  // Kept apart so that the second prompt, where there is one, starts from what the user has just
  // typed and can replace it.
  float wavelength = in[2].value;
  if (confirmWavelength) {
    ShowNote(window,
             "are you sure about the wavelengt? (DynaPro used to have 825 nm laser, but Wyatt "
             "Dynapro Nanostar (WDPN-04) has 660 nm laser)",
             kDlsCaption);
    if (!AskNumber(window, kDlsCaption, "laser wavelength (nm)", wavelength)) return false;
  }
  std::vector<NumberField> rest = {{"scattering angle (degrees)", 90.0f},
                                   {"temperature (C)", 20.0f}};
  if (!AskNumbers(window, kDlsCaption, rest)) return false;
  // Filled after the last prompt, so a cancel leaves v unchanged. The order is viscosity,
  // refractive index, wavelength, angle, temperature; the importers take the refractive index
  // before the viscosity, so callers pass v[1] ahead of v[0]. A wavelength of 660 nm becomes
  // 6.6e-7 m.
  v = {in[0].value, in[1].value, wavelength * 1e-9f, rest[0].value, rest[1].value};
  return true;
}

// The channel count of a correlator export: what the importers read.
NumberField ChannelField(float defaultValue) {
  // The range goes with the field so that the prompt holds the count to whole numbers from 1 to
  // the largest the importers take.
  return {"# of channels", defaultValue, WholeRange{1, MostDlsChannels}};
}

bool AskChannels(TXLAWindow& window, float defaultValue, int& channels) {
  // A list of one field, because the range belongs to NumberField and AskNumbers takes a list.
  // channels is written after a confirmed prompt, not before.
  std::vector<NumberField> in = {ChannelField(defaultValue)};
  if (!AskNumbers(window, kDlsCaption, in)) return false;
  channels = WholeOf(in[0]);
  return true;
}

// What each importer needs beyond the source and output files is asked
// here; false when the user cancels a prompt.
bool AskAndImportDynamics7(TXLAWindow& window, const std::string& source,
                           const std::string& output) {
  std::vector<float> v;
  // The one command that asks for the wavelength twice, since the note in AskOptics names two
  // lasers for this instrument family.
  if (!AskOptics(window, 660, true, v)) return false;
  ImportDynamics7(source, output, v[1], v[0], v[2], v[3], v[4]);
  return true;
}

bool AskAndImportPS99v6205(TXLAWindow& window, const std::string& source,
                           const std::string& output) {
  std::vector<float> v;
  // Same five values as for Dynamics 7, but with a default of 824.7 nm and no second wavelength
  // prompt.
  if (!AskOptics(window, 824.7f, false, v)) return false;
  ImportPS99v6205(source, output, v[1], v[0], v[2], v[3], v[4]);
  return true;
}

// Viscosity, refractive index and the channel count of the PS99 exports.
bool AskSolventAndChannels(TXLAWindow& window, std::vector<NumberField>& in) {
  in = {{"absolute viscosity of solvent (Poise)", 0.01002f},
        {"refractive index of solvent", 1.333f},
        ChannelField(161.0f)};
  // The fields come back as viscosity, refractive index, channels, so callers read in[1] for the
  // index and in[0] for the viscosity.
  return AskNumbers(window, kDlsCaption, in);
}

bool AskAndImportPS99v52638(TXLAWindow& window, const std::string& source,
                            const std::string& output) {
  std::vector<NumberField> in;
  if (!AskSolventAndChannels(window, in)) return false;
  // Answering no is a choice, not a cancel: the import still runs, with each set to false.
  const bool each = AskYesNo(window, "load entire time-course?", kDlsCaption);
  ImportPS99v52638(source, output, in[1].value, in[0].value, WholeOf(in[2]), each);
  return true;
}

bool AskAndImportPS99v52005(TXLAWindow& window, const std::string& source,
                            const std::string& output) {
  std::vector<NumberField> in;
  if (!AskSolventAndChannels(window, in)) return false;
  // Angle and wavelength are not asked for here but fixed at 90 degrees and 8.083e-7 m, which is
  // 808.3 nm already in metres.
  ImportPS99v52005(source, output, in[1].value, in[0].value, WholeOf(in[2]), 90.0f, 8.083e-7f);
  return true;
}

bool AskAndImportPSv4(TXLAWindow& window, const std::string& source, const std::string& output) {
  std::vector<float> v;
  int channels = 0;
  // The channel prompt appears after the optics are confirmed, because the or stops at the first
  // cancel.
  if (!AskOptics(window, 824.7f, false, v) || !AskChannels(window, 20, channels)) return false;
  ImportPSv4(source, output, v[1], v[0], v[2], v[3], v[4], channels);
  return true;
}

bool AskAndImportTwoColumnData(TXLAWindow& window, const std::string& source,
                               const std::string& output) {
  std::vector<NumberField> in = {{"unit of correlation times (*sec)", 1e-6f},
                                 {"measured baseline countrate", 100000.0f},
                                 {"temperature (C)", 20.0f},
                                 {"time (sec)", 1.0f},
                                 {"count rate (cps)", 1.0f},
                                 {"refractive index", 1.333f},
                                 {"absolute viscosity of solvent (Poise)", 0.01002f},
                                 {"scattering angle (degrees)", 90.0f},
                                 {"wavelength (nm)", 808.3f}};
  if (!AskNumbers(window, kDlsCaption, in)) return false;
  // The settings are filled by position: refractive index, viscosity, wavelength in metres, angle,
  // temperature, time, count rate. The prompt uses another order, hence the jumping indices;
  // moving a field in the list above means changing them here. Time unit and baseline count rate,
  // in[0] and in[1], are passed separately.
  DlsMeasurementSettings s{in[5].value, in[6].value, in[8].value * 1e-9f, in[7].value,
                           in[2].value, in[3].value, in[4].value};
  ImportTwoColumnData(source, output, in[0].value, in[1].value, s);
  return true;
}

bool AskAndImportTwoColumnG2(TXLAWindow& window, const std::string& source,
                             const std::string& output) {
  std::vector<NumberField> in = {{"temperature (C)", 25.0f},
                                 {"time (sec)", 1.0f},
                                 {"refractive index", 1.333f},
                                 {"absolute viscosity of solvent (Poise)", 0.01002f},
                                 {"scattering angle (degrees)", 173.0f},
                                 {"wavelength (nm)", 632.8f}};
  if (!AskNumbers(window, kDlsCaption, in)) return false;
  // The same positions as in AskAndImportTwoColumnData, but the indices differ because this prompt
  // starts with the temperature. The count rate is not asked for and is set to 1. The default of
  // 632.8 nm becomes 6.328e-7 m.
  DlsMeasurementSettings s{in[2].value, in[3].value, in[5].value * 1e-9f, in[4].value, in[0].value,
                           in[1].value, 1.0f};
  ImportTwoColumnG2(source, output, s);
  return true;
}

// Exports that carry everything the data file needs.
template <int (*Importer)(const std::string&, const std::string&)>
bool ImportAsItIs(TXLAWindow&, const std::string& source, const std::string& output) {
  // Gives importers without prompts the signature the table needs. As with the other run
  // functions, true means that no prompt was cancelled; it says nothing about the importer's own
  // result, which is not looked at.
  Importer(source, output);
  return true;
}

using AskAndImport = bool (*)(TXLAWindow&, const std::string& source, const std::string& output);

// One import command: the note of the expected export (none: no question),
// the source files offered, the output dialog's title, and what the
// instrument needs asked before its importer runs.
struct DlsImportCommand {
  // The menu command number under which the row is registered. The row's position in the table
  // plays no part in it.
  int id;
  const char* name;
  // Handed to the command table as it stands when the row is registered.
  bool answersHelp;
  const char* note;
  const char* pattern;
  const char* extension;
  const char* outputTitle;
  // Returns false on a cancelled prompt, which ends the command without a menu update.
  AskAndImport run;
  // Several sources may be chosen; each goes to its own name stem beside
  // the output file.
  bool severalSources = false;
  // Last member, so a row that turns it off must also spell out severalSources, as the rows 299
  // and 527 do.
  bool updatesMenus = true;
};

// To add a command, add a row: registration takes its length from the table. A row without a note,
// such as 527 or 544, goes straight to the file dialog.
constexpr DlsImportCommand kImportCommands[] = {
    {897, "CmImportDynamics7", false, "needs data of Wyatt DLS (Dynamics 7.0.2.7.)", "*.csv", "csv",
     kSaveFormatted, &AskAndImportDynamics7},
    {584, "CmImportPS99v6205", false,
     "needs data of Protein Solutions (Dynamics Version 6.2.05), exported by right-clicking in "
     "the correlation graph, select autocorrelation coefficients only",
     "*.dat", "txt", kSaveFormatted, &AskAndImportPS99v6205},
    {543, "CmImportPS99v52638", false,
     "needs data of Protein Solutions 99 (Version 5.26.38), exported as 'this experiment only', "
     "with autocorrelation coefficients, parameter settings, and cumulants data log",
     "*.txt", "txt", kSaveFormatted, &AskAndImportPS99v52638},
    {299, "CmImportPS99v52005", true,
     "needs data of Protein Solutions 99 (Version 5.20.05), exported with options:\n"
     "analysis results, autocorrelation coefficients, all measurements, ASCII text, include "
     "headers",
     "*.txt", "txt", kSaveFormatted, &AskAndImportPS99v52005, false, false},
    {601, "CmImportPSv4", false,
     "needs data of Protein Solutions Dynamics Version 4, exported with options:\n"
     "analysis results, autocorrelation coefficients, all measurements, ASCII text, include "
     "headers, results summary",
     "*.txt", "txt", kSaveFormatted, &AskAndImportPSv4},
    {534, "CmImportALV", true,
     "needs data of ALV-5000/E V.2.0.6.2 (6/99), exported with File->Save As...->Datatype:  "
     "ALV-5000 Data (ASCII)",
     "*.asc", "asc", kSaveTaluvo, &ImportAsItIs<ImportALV>},
    {527, "CmImportBIC9kdlsw32", true, nullptr, "*.dat", "dat", kSaveTaluvo,
     &ImportAsItIs<ImportBIC9kdlsw32>, true, false},
    {544, "CmImportOldDOSBIC", false, nullptr, "*.dat", "dat", kSaveTaluvo,
     &ImportAsItIs<ImportOldDOSBIC>},
    {583, "CmImportPhotoCor", false,
     "needs data of PhotoCor (Version 0.3), exported as 'PhotoCor Runtime Report' txt file",
     "*.txt", "txt", kSaveFormatted, &ImportAsItIs<ImportPhotoCor>},
    {532, "CmImportTwoColumnData", false,
     "needs two-column ASCII data of intensity autocorrelation g(2)", "*.txt", "txt", kSaveTaluvo,
     &AskAndImportTwoColumnData},
    {600, "CmImportTwoColumnG2", false,
     "needs two-column ASCII data of intensity autocorrelation g(2)-1 versus "
     "time[microseconds]\nFrom Malvern Zetasizer NanoS output delete first two lines.",
     "*.txt", "txt", kSaveTaluvo, &AskAndImportTwoColumnG2},
};

// Every import command: the note, the source file(s), the output file, the
// instrument's prompts and its importer, then the menus.
void RunImportCommand(TXLAWindow& window, const DlsImportCommand& c) {
  // The note is put as a question before any file dialog, so a user with the wrong export can stop
  // early.
  if (c.note != nullptr && !AskYesNo(window, c.note, kDlsCaption)) return;
  std::vector<std::string> sources;
  std::string output;
  // The output dialog follows a confirmed source dialog; a cancel in either ends the command with
  // nothing written.
  if (!ChooseSources(window, c.pattern, c.extension, sources) ||
      !ChooseOutput(window, c.outputTitle, output))
    return;
  if (c.severalSources) {
    for (const std::string& source : sources) {
      // The stem is the file name without folder and last extension, so "run3.dat" gives "run3"
      // and each source gets its own output name. Sources with the same stem in different folders
      // would get the same one.
      const std::string stem = std::filesystem::path(source).stem().string();
      // A cancel stops the loop, so later sources are not read and the menus are not refreshed,
      // though earlier sources have been imported.
      if (!c.run(window, source, SeriesFilePath(output, stem))) return;
    }
  } else if (!c.run(window, sources.front(), output)) {
    return;
  }
  if (c.updatesMenus) UpdateRuntimeMenus(window);
}

// The table's callbacks receive just the window, so the row number has to be part of the function
// itself. Each row gets its own instance, whose address can be registered.
template <std::size_t Row>
void ImportCommandOfRow(TXLAWindow& window) {
  RunImportCommand(window, kImportCommands[Row]);
}

// The fold over the comma operator expands to one Add call per row, run from the first row to the
// last.
template <std::size_t... Rows>
void RegisterImportCommands(CommandTable& table, std::index_sequence<Rows...>) {
  (table.Add(kImportCommands[Rows].id, &ImportCommandOfRow<Rows>, kImportCommands[Rows].answersHelp,
             kImportCommands[Rows].name),
   ...);
}

void CmSaveMeanDLSData(TXLAWindow& window) {
  std::string output;
  if (!ChooseOutput(window, "select filename for new average DLS data set", output, "mean.dlsdat"))
    return;
  // False from the save is reported as having no data to average. The menus are refreshed in
  // either case, but not after a cancelled file dialog.
  if (!SaveMeanDlsData(output))
    ShowNote(window, "no DLS data loaded to average", kDlsCaption, platform::BoxIcon::Error);
  UpdateRuntimeMenus(window);
}

void CmFormatCDData(TXLAWindow& window) {
  AskYesNo(window, "not implemented yet", "Format CD DATA");
  UpdateRuntimeMenus(window);
}

}  // namespace

void RegisterDlsImportCommands(CommandTable& table) {
  // The index sequence is as long as the table, so new rows are registered without a change here.
  RegisterImportCommands(table, std::make_index_sequence<std::size(kImportCommands)>{});
  table.Add(500, &CmSaveMeanDLSData, true, "CmSaveMeanDLSData");
  table.Add(528, &CmFormatCDData, false, "CmFormatCDData");
}
