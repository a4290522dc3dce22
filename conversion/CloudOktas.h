#pragma once

// Cloud cover in oktas (0 clear, 8 overcast) from a day's exposure, read as the Bureau's observers read the
// sky. Kasten and Czeplak's published form over FAO-56's clear sky (solar::cloudOktas) reads the Bureau's
// satellite-derived exposures as some 1.5 oktas cloudier than the observers saw at four stations; a
// falling curve of the clear-sky index, fitted there and judged on stations left out of the fit, reads them
// as observed. The curve holds where it was fitted: the four stations lie between 27 and 36 degrees south.
// tools/fit-cloud-oktas.py fits it; the README's methods give its figures.
namespace conversion::oktas {

// How a latitude's oktas are worked out.
enum class Method {
    Fitted,    // within the fit's latitudes: the fitted curve
    Blended,   // within 2 degrees beyond them: the curve blended towards the published form
    Published, // elsewhere: Kasten and Czeplak as published
};

Method methodAt(double latitude);
// "fitted", "blended", "published".
const char* methodText(Method method);

// The fitted curve's oktas for a clear-sky index (exposure over FAO-56's Rso), within 0..8; not a number
// for one.
double fittedOktas(double clearSkyIndex);

// The oktas of a day at a latitude (degrees, south negative), by the method that holds there.
double cloudOktas(double exposure, double clearSky, double latitude);

} // namespace conversion::oktas
