#pragma once
// Uncertainty of a result: the confidence interval of s or of M (or D) of
// the first discrete species by F statistics (the parameter is held at
// trial values while the rest is refitted, until the rmsd reaches the
// critical value), and the Monte Carlo analyses of a continuous
// distribution and of its integrated weight-average s.

#include <string>

class CommandTable;
class TXLAWindow;

void CmErrorInS(TXLAWindow& window);
void CmErrorInM(TXLAWindow& window);
void CmMonteCarloForDistributions(TXLAWindow& window);
void CmMonteCarloForIntegratedSw(TXLAWindow& window);

// The number of data points inside the scans' fit ranges.
int FitPointCount();
// The rmsd that the fit may reach at confidence level p with n points:
// sqrt(F(p; n - 1, n) n / (n - 1)) times the best rmsd; 0 for n < 2.
float CriticalRmsd(float p, int n, float rmsd);

// The models whose slots 5 and 1 hold s and M (or D) of species 1, which the
// projections and the s-M map step, in the words of the model menu.
std::string SpeciesOneModels();

void RegisterErrorEstimateCommands(CommandTable& table);
