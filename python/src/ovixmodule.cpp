// The extension module ovixtrader._ovixtrader: the record classes, TraderApi
// and the tables from which the package builds TraderCallback.
#include <pybind11/pybind11.h>

#include "pyrecords.h"
#include "pytraderapi.h"

PYBIND11_MODULE(_ovixtrader, module) {
    module.doc() = "The trader API's public interface, bound for Python.";
    BindRecords(module);
    BindTraderApi(module);
}
