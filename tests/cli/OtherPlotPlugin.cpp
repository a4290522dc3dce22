// A plot module built from other headers than the converter's: its objects may have the same sizes and
// another layout, so the converter must refuse it before handing it any.
#include "PlotPlugin.h"

#if defined(_WIN32)
#define OTHER_PLOT_EXPORT __declspec(dllexport)
#else
#define OTHER_PLOT_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

OTHER_PLOT_EXPORT const char* cloudcover_plot_contract() {
    return cli::kPlotContract;
}

// Never to be called: drawing from objects of another layout would read them wrongly.
OTHER_PLOT_EXPORT const char* cloudcover_render_plot(conversion::RunResults*, const conversion::solar::Site*,
                                                     const char*, const char*, const char**, std::size_t*) {
    return "the other build's plot module was called";
}
}
