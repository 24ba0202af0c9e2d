// The program-wide records of src/data, for the record watch of every
// test executable that links its library (support/RecordWatch.h).

#include "data/CommonRadialGrid.h"
#include "data/ComponentGridSignals.h"
#include "data/DataOperationLinks.h"
#include "data/DataSetLinks.h"
#include "data/DataSetServices.h"
#include "data/DlsLoading.h"
#include "data/EquilibriumSort.h"
#include "data/FitDataFiles.h"
#include "data/InitialDistribution.h"
#include "data/ListFiles.h"
#include "data/ResidualBitmap.h"
#include "data/ScanDataSet.h"
#include "data/ScanReaderOptions.h"
#include "data/ShowTextFile.h"
#include "data/SpeedSeries.h"
#include "data/SystematicNoiseEdits.h"
#include "support/RecordWatchKinds.h"

namespace testsupport {
namespace {

// Builds the list by calling Watch once a record, which pairs the record's name with functions
// that take a snapshot of it, collect its field types and list changes to its values. These
// functions hold a reference, not a copy, so a record named here must outlive the list.
LayerRecords DataRecords() {
  // The quoted name heads each path in a change message, so it should stay equal to the variable
  // beside it.
  return {
      "data",
      {Watch("CommonRadialGrid", CommonRadialGrid),
       Watch("ComponentGridSignals", ComponentGridSignals),
       Watch("DataOperationLinks", DataOperationLinks), Watch("DlsDataMode", DlsDataMode),
       Watch("ScanRmsFileOn", ScanRmsFileOn), Watch("DlsRecords", DlsRecords),
       Watch("SolventBeforeDlsData", SolventBeforeDlsData),
       Watch("EqSeriesCollection", EqSeriesCollection),
       Watch("OverwriteWithoutAsking", OverwriteWithoutAsking),
       Watch("WorstScanIndex", WorstScanIndex), Watch("InitialDistribution", InitialDistribution),
       Watch("FileNameList", FileNameList), Watch("ResidualBitmapOptions", ResidualBitmapOptions),
       Watch("ScanDataSet", ScanDataSet), Watch("DataFileLocation", DataFileLocation),
       Watch("ScanReaderOptions", ScanReaderOptions),
       Watch("InstalledTextFileViewer", InstalledTextFileViewer),
       Watch("ChooseSpeedFile", ChooseSpeedFile), Watch("TINoiseUndo", TINoiseUndo)},
      {}};
}

// Initialising this constant is what registers the list. It passes the function's address, so this
// line reads none of the records, whose own initialisation in other source files may come later.
const bool dataRegistered = RegisterLayerRecords(&DataRecords);

}  // namespace
}  // namespace testsupport
