// A host application built against the installed package only: it reads
// the debug sign file through the sensor library, lets the ISP correct a
// parameter, takes a framework mutex, fills a runtime module configuration,
// counts a reference-count cell through the framework's exported cell
// operations (as a sensor library built elsewhere binds to them), and asks
// a sensor controller that was never started for its scheme and the camera
// version. It prints what each step gave.

#include <cstdio>
#include <string>

#include "ISensorController.h"
#include "KelMutex.h"
#include "ModuleConfigure.h"
#include "RefCountManager.h"
#include "SensorDebug.h"
#include "SensorKeyVal.h"

int main()
{
    updateDebugLevel();
    printf("debug level %d\n", static_cast<int>(g_nDebugLevel));

    KeyVal records[] = {{49, 42}, {34, 42}};
    keyval_correct(records, 2);
    for (const KeyVal& r : records)
        printf("(%u,%u)", r.key, r.value);
    printf("\n");

    KelMutex mutex;
    {
        KelMutexLocker lock(mutex, __FILE__, __LINE__);
        ModuleConfigure config;
        config.setModuleId(6);
        printf("module %d\n", config.getModuleId());
    }

    int object = 0;
    ref_count* cell = RefCountManager::getInstance()->retrieveRefCount(&object, "int");
    if (cell->lock() == 0) {
        int up = cell->inc_reference();
        int down = cell->dec_reference();
        printf("cell %d %d %s\n", up, down, cell->getPointer() == &object ? "holds it" : "lost it");
        cell->unLock();
    }
    cell->dec_reference();
    RefCountManager::getInstance()->returnbackRefCount(cell, "int");

    ISensorController controller;
    int scheme = 0;
    controller.getParamScheme(scheme);
    std::string version;
    controller.getCameraVerInf(version);
    printf("scheme %d version %s\n", scheme, version.c_str());
    return 0;
}
