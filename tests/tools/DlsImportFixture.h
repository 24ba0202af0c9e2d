#pragma once
// The tests of the DLS importers: a scratch folder for exports and
// converted files, a converted file read back as the load reads it, and the
// log of boxes for a failure's message.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/DlsDataFile.h"
#include "support/TestSupport.h"

class DlsImportFixture : public HeadlessTest {
 protected:
  // The written file read back: lags in seconds and g(2)-1 values.
  void ReadBack(const std::string& path, DlsRecord& record, std::vector<double>& lags,
                std::vector<double>& values) {
    int count = 0;
    OneBasedArray<float> l, v;
    ASSERT_TRUE(ReadDLSDataFile(path, &record, &count, &l, &v, true));
    for (int k = 1; k <= count; ++k) {
      lags.push_back(std::pow(10.0, l[k]));
      values.push_back(v[k]);
    }
  }
  // Every line of the log, for a failure's message.
  std::string LogText() {
    std::string text;
    for (const std::string& line : backend().Log()) text += line + "\n";
    return text;
  }
  ScratchFolder folder;
};
