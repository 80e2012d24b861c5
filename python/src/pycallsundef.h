// Undefines the macros of an expansion of pycalls.h. No include guard.
#undef OVIX_PY_REQUEST
#undef OVIX_PY_EVENT0
#undef OVIX_PY_EVENT1
#undef OVIX_PY_EVENT2
#undef OVIX_PY_ERROR
#undef OVIX_PY_RSP
#undef OVIX_PY_RTN
#undef OVIX_PY_ERR_RTN
