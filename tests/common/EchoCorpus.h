#pragma once
// Labelled recordings: receiver noise with physically modelled echoes of every class, each in a
// slot of its own, and the truth of what each echo was. The tests, the class score benchmark and
// the echo-corpus tool build them from a seed, so a corpus is the same wherever it is made.

#include "dsp/EchoProfile.h"

#include <QString>
#include <vector>

struct CorpusEcho {
    EchoClass kind = EchoClass::Unknown;
    double startSeconds = 0; // from the first sample
    double endSeconds = 0;
    double frequencyHz = 0; // where it starts
    double levelDb = 0;     // peak amplitude over the noise's standard deviation
};

struct EchoCorpus {
    int sampleRate = 4000;
    std::vector<short> samples;
    std::vector<CorpusEcho> truth;
};

struct CorpusPlan {
    unsigned seed = 1;
    int echoesPerClass = 20;
    std::vector<EchoClass> classes{EchoClass::Underdense, EchoClass::Overdense, EchoClass::Aircraft,
                                   EchoClass::Impulse, EchoClass::Carrier};
    double noiseAmplitude = 300; // standard deviation of the receiver noise
    // Peak amplitude over the noise, dB: the range the echoes' levels are drawn from.
    double lowestLevelDb = 14, highestLevelDb = 34;
};

// The echoes in random order, one per slot, the noise and every echo drawn from `plan.seed`.
EchoCorpus MakeEchoCorpus(const CorpusPlan& plan);

// The detection that started at `startSeconds` was triggered by this echo of the truth; none
// (-1) when it lies in no echo's reach (the spectrum's window keeps an echo for four passes).
int TriggeringEcho(const std::vector<CorpusEcho>& truth, double startSeconds);

// "start_s,end_s,class,frequency_hz,level_db", one line per echo.
QString TruthText(const std::vector<CorpusEcho>& truth);
bool WriteCorpus(const EchoCorpus& corpus, const QString& wavPath, const QString& truthPath);
// The truth as TruthText writes it; a line that does not read so is left out and counted in
// `skipped`.
std::vector<CorpusEcho> ReadTruth(const QString& text, int* skipped = nullptr);

// How the classes of the detections of a corpus compare with its truth.
struct ClassScore {
    // confusion[truth][class]: detections triggered by an echo of the first class that were given
    // the second; the truth Unknown is a detection that no echo triggered.
    int confusion[6][6] = {};
    int echoesDetected[6] = {}; // echoes with at least one detection, by class
    int echoes[6] = {};
    int detections = 0, right = 0;
    int meteors = 0, meteorsAsInterference = 0; // detections of meteor echoes; those classed as none

    double Precision(EchoClass c) const;
    double Recall(EchoClass c) const;
    double Accuracy() const { return detections ? double(right) / detections : 0; }
};
struct ClassedDetection {
    double startSeconds = 0;
    EchoClass echoClass = EchoClass::Unknown;
};
ClassScore ScoreClasses(const std::vector<CorpusEcho>& truth,
                        const std::vector<ClassedDetection>& detections);
// Per class precision and recall, then the confusion table, as lines of text.
QString ScoreText(const ClassScore& score);
