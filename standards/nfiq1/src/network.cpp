// The NFIQ 1 network: z-normalisation of the feature vector and the 11-22-5
// multilayer perceptron.
#include <cmath>

#include "tg/nfiq1/nfiq1.hpp"

namespace tg::nfiq1 {
namespace {

constexpr int kHidden = 22;

// Data, not code: NIST's default z-normalisation figures and network weights
// of NFIQ 1, as published in NIST Biometric Image Software (NBIS), nfiq
// library (its default global means and standard deviations of the feature
// vector, and its default MLP weights: 22 hidden nodes, sinusoid activations
// on both layers). NIST's software is in the public domain.
constexpr float kMeans[kFeatureCount] = {2881.918457f, 119.406013f, 42.890446f, 42.011002f, 33.318542f, 18.573952f,
                                         5.602001f,    0.122406f,   0.206616f,  0.223217f,  0.447761f};
constexpr float kDeviations[kFeatureCount] = {1.522167e+03f, 6.759113e+01f, 2.685183e+01f, 2.699416e+01f,
                                              2.686451e+01f, 2.199553e+01f, 1.067551e+01f, 5.670758e-02f,
                                              9.548551e-02f, 7.412220e-02f, 1.551811e-01f};

// Weights of each hidden node on the eleven inputs, the hidden nodes' biases,
// the weights of each output on the hidden nodes, and the outputs' biases.
constexpr float kHiddenWeights[kHidden][kFeatureCount] = {
    {-3.119589e-01f, 6.611657e-01f, -5.026219e-01f, 3.649307e-01f, -8.559146e-01f, 0.000000e+00f, 0.000000e+00f,
     6.067616e-01f, -1.805089e-01f, -1.131759e-01f, -4.456701e-02f},
    {1.485702e-01f, -8.047382e-01f, 1.536431e+00f, -6.267055e-01f, -2.291293e-01f, 3.588256e-01f, -4.772107e-02f,
     -3.209697e-02f, 5.032505e-02f, 8.261050e-02f, -1.254393e-01f},
    {6.132897e-01f, -1.411894e+00f, -2.838681e+00f, 3.381080e-01f, 6.434316e-01f, -3.236280e-01f, -7.699983e-01f,
     6.468319e-01f, -4.339712e-01f, 3.309879e-01f, -1.358493e-01f},
    {5.641593e-01f, -5.056323e-01f, 1.904472e+00f, -5.811639e-01f, 1.072900e-01f, 5.268215e-01f, -4.427979e-02f,
     -4.738337e-01f, -4.169644e-01f, 2.207548e-01f, 3.257259e-01f},
    {1.309097e+00f, -2.789800e-01f, 7.167372e-01f, -1.587375e+00f, -1.048402e+00f, -6.534492e-01f, 7.294747e-01f,
     -6.075797e-01f, -4.250264e-01f, -1.189583e+00f, 1.053694e+00f},
    {9.861280e-01f, -2.313339e+00f, 1.757847e+00f, -1.355448e+00f, 1.940423e-01f, 2.536710e-01f, 1.017378e-01f,
     -1.868141e-01f, -7.930036e-01f, 4.395724e-02f, 5.294373e-01f},
    {3.463260e-01f, -7.978010e-01f, 1.308727e+00f, -6.636613e-01f, -6.908953e-01f, 2.089418e-01f, -3.036060e-01f,
     1.602989e-01f, -3.998688e-01f, -1.066859e-01f, 2.452043e-01f},
    {-2.258594e+00f, 8.253821e-01f, -1.959279e+00f, -1.823486e+00f, 2.705060e-01f, 2.474845e-01f, -5.042679e-01f,
     -7.290037e-01f, -9.019606e-01f, 1.191169e+00f, 3.203081e-01f},
    {-4.853204e-03f, 1.646509e+00f, 3.500651e+00f, -8.528205e-01f, -2.984882e-01f, 4.489827e-01f, -2.571398e-01f,
     -1.674349e-01f, 5.363578e-01f, 7.658816e-02f, -3.055720e-01f},
    {5.880828e-02f, -1.379533e-01f, -6.978128e-02f, -1.724346e-01f, -1.093761e+00f, 2.889399e-01f, -4.144008e-01f,
     3.218620e-01f, 1.125677e-01f, 6.271239e-01f, -4.318374e-01f},
    {1.436580e-01f, 6.330154e-01f, -1.869801e+00f, -7.242393e-02f, 4.479175e-01f, -2.368623e-01f, 3.373586e-01f,
     -4.974723e-01f, 1.072444e+00f, -5.307779e-01f, -2.307383e-01f},
    {-7.633747e-01f, -2.442474e+00f, 8.769030e-01f, 0.000000e+00f, -1.343813e-01f, -1.110623e-01f, -4.376957e-01f,
     2.013028e-01f, 4.305054e-01f, 1.585102e-01f, -3.958981e-01f},
    {5.240926e-02f, -2.490937e-01f, 1.546568e+00f, 0.000000e+00f, -1.498653e-01f, 6.201565e-01f, 2.109777e-01f,
     -2.393391e-02f, 3.447105e-01f, 2.182600e-01f, -3.149046e-01f},
    {4.906907e-01f, 1.403351e-01f, 9.017189e-01f, -1.210668e-01f, 0.000000e+00f, -1.031165e+00f, 3.980837e-01f,
     -4.873019e-01f, 4.677160e-01f, -7.404075e-01f, 2.573620e-01f},
    {0.000000e+00f, 7.471633e-02f, 0.000000e+00f, 0.000000e+00f, 4.203801e-01f, 3.415256e-01f, -7.038820e-01f,
     -3.723057e-01f, -1.196930e-01f, 5.805833e-01f, -4.376991e-02f},
    {2.435902e-01f, -8.516605e-01f, 1.756720e+00f, -3.907821e-01f, -5.916777e-01f, 2.893333e-01f, -2.783922e-01f,
     4.216255e-01f, -2.463683e-01f, 5.500950e-02f, 0.000000e+00f},
    {1.970175e+00f, -2.958485e+00f, 1.532450e+00f, -8.923713e-01f, 2.417961e-01f, 5.628923e-01f, -2.440243e-01f,
     -5.965174e-01f, 1.139410e-01f, -2.022855e-01f, 2.361645e-01f},
    {0.000000e+00f, 6.754364e-01f, -7.820091e-01f, 1.013413e+00f, 2.463124e-01f, 0.000000e+00f, 1.023046e-01f,
     9.711869e-01f, -1.343744e-01f, 1.707461e-01f, -4.111827e-01f},
    {1.260770e-01f, -2.684742e-01f, 2.472874e-01f, 1.606629e+00f, 1.411805e+00f, 3.064711e-01f, -7.956589e-01f,
     8.479106e-01f, -5.768294e-01f, -1.585826e-01f, 1.294553e-01f},
    {2.168621e+00f, -3.034966e+00f, -2.278084e+00f, 4.302388e-01f, -2.894798e-01f, 1.411841e-01f, 9.723052e-01f,
     -3.195443e-01f, 1.879465e-01f, 2.471027e-01f, -1.112849e-01f},
    {1.656582e+00f, 4.157036e-01f, -2.338839e+00f, 1.443451e-01f, 1.116763e+00f, -9.645813e-01f, 3.676646e-01f,
     3.832221e-02f, 4.517725e-01f, 3.238751e-01f, -4.588898e-01f},
    {1.916666e+00f, 1.443587e-01f, -1.433865e-01f, 3.240053e-01f, -4.565576e-01f, 5.283880e-01f, -4.196049e-01f,
     -5.186083e-01f, -2.434821e-01f, -1.174421e-01f, 4.113020e-01f},
};
constexpr float kHiddenBias[kHidden] = {
    -1.783172e-01f, 0.000000e+00f,  -4.627872e-01f, -3.577171e-01f, -1.231293e-01f, -2.868853e-02f,
    7.272963e-01f,  -1.405041e+00f, 2.315883e-01f,  -9.232272e-02f, -8.280038e-01f, -8.069845e-01f,
    8.964362e-01f,  -1.068020e+00f, 5.136124e-01f,  1.601462e-01f,  1.949571e+00f,  9.790514e-02f,
    -1.881924e+00f, -1.167217e+00f, -1.862109e+00f, 2.797367e-01f,
};
constexpr float kOutputWeights[kClassCount][kHidden] = {
    {-1.119622e+00f, 6.913635e-01f,  -2.314126e+00f, 5.009105e-01f, 8.618460e-01f,  -1.282761e-01f,
     7.247450e-01f,  1.302407e+00f,  -2.491474e+00f, 8.938180e-01f, -9.503597e-01f, -8.490843e-01f,
     2.466252e-01f,  -2.921042e-01f, -1.599071e-01f, 6.380814e-01f, 1.745111e+00f,  -6.558891e-01f,
     1.536597e+00f,  -1.801105e+00f, 8.278723e-01f,  -1.115732e+00f},
    {0.000000e+00f,  4.914292e-01f,  2.043260e+00f,  -1.017582e+00f, -1.337804e+00f, 3.123492e-01f,
     2.861827e-01f,  -5.710307e-01f, 3.570163e-01f,  -7.774934e-01f, 1.263964e-01f,  -1.019178e+00f,
     4.599980e-01f,  1.334275e+00f,  -8.112756e-01f, 2.932526e-01f,  8.066791e-01f,  -3.043762e-01f,
     -6.072499e-01f, 7.365437e-01f,  -2.282936e+00f, 2.773401e-01f},
    {-4.716995e-01f, -1.667477e-01f, 1.097124e+00f,  -1.401806e+00f, -4.670044e-02f, -1.744312e+00f,
     2.863425e-01f,  -6.154195e-01f, 1.668778e+00f,  -3.543290e-01f, -5.540912e-01f, 2.741340e-01f,
     1.720121e-01f,  -1.260201e+00f, -1.101267e-01f, 2.400029e-01f,  3.960383e-02f,  -6.528167e-01f,
     -8.679667e-01f, 1.132805e+00f,  -1.164291e-01f, 8.910555e-01f},
    {-6.713058e-01f, -2.950077e-01f, -9.163866e-01f, -5.672185e-01f, 3.286342e-01f,  -8.068405e-01f,
     -5.663291e-01f, 6.598314e-01f,  1.728234e+00f,  -2.267976e-01f, 7.203241e-02f,  -1.469119e-01f,
     -7.360125e-01f, -5.350198e-01f, 7.811673e-01f,  -1.242507e-01f, -3.277558e-01f, 1.590503e-01f,
     -6.800562e-01f, 5.582014e-01f,  1.338933e+00f,  -2.008687e+00f},
    {7.849125e-01f,  -1.091962e+00f, -1.454492e-01f, 1.507305e+00f,  -5.163293e-01f, 5.807534e-01f,
     -9.741927e-01f, -1.288107e-01f, 6.773449e-01f,  2.835115e-02f,  0.000000e+00f,  2.863308e+00f,
     -9.951057e-01f, 1.037028e-01f,  -8.899538e-01f, -1.521524e+00f, -2.041125e+00f, 4.552743e-01f,
     3.357547e-01f,  -2.086011e-01f, -8.699499e-01f, 2.495338e-01f},
};
constexpr float kOutputBias[kClassCount] = {
    -6.955023e-01f, -1.218332e+00f, -3.902654e-01f, -2.646753e-01f, -8.862965e-01f,
};

// The activation of both layers: a sine scaled to the range 0 to 1, with the
// value 1/2 and the slope 1/4 at 0, as a logistic function has; worked in
// double around a single-precision sine, as NIST's network works it.
float Sinusoid(float x) { return float(0.5 * (1. + double(float(std::sin(0.5 * double(x)))))); }

// A layer's input sum: the weighted inputs summed in single precision from
// zero, then added to the bias, as NIST's matrix-vector product does.
template <int N>
float Sum(float bias, const float (&weights)[N], const float* inputs) {
  float sum = 0.f;
  for (int i = 0; i < N; ++i) sum += weights[i] * inputs[i];
  return bias + sum;
}

}  // namespace

std::array<float, kFeatureCount> Nfiq1_Vector(const Features& f) {
  std::array<float, kFeatureCount> v{};
  v[0] = f.foregroundBlocks;
  v[1] = f.minutiae;
  for (int i = 0; i < kReliabilityLevels; ++i) v[2 + i] = f.reliable[i];
  for (int i = 0; i < kQualityZones; ++i) v[2 + kReliabilityLevels + i] = f.zoneShare[i];
  return v;
}

Classification Nfiq1_Classify(const Features& features) {
  const std::array<float, kFeatureCount> v = Nfiq1_Vector(features);
  float z[kFeatureCount];
  for (int i = 0; i < kFeatureCount; ++i) z[i] = (v[i] - kMeans[i]) / kDeviations[i];
  float hidden[kHidden];
  for (int h = 0; h < kHidden; ++h) hidden[h] = Sinusoid(Sum(kHiddenBias[h], kHiddenWeights[h], z));
  Classification c;
  for (int o = 0; o < kClassCount; ++o) c.outputs[o] = Sinusoid(Sum(kOutputBias[o], kOutputWeights[o], hidden));
  int best = 0;
  for (int o = 1; o < kClassCount; ++o)
    if (c.outputs[o] > c.outputs[best]) best = o;
  c.nfiqClass = best + 1;
  return c;
}

}  // namespace tg::nfiq1
