/*
 * Makes draw renewal fail loudly in loops that define none.
 */
#include "engine/WLoop.h"

#include "support/WException.h"

void IWLoop::CreateNewCrossValidation()
{
    throw CWException("IWLoop::CreateNewCrossValidation:Why did you call me???");
}
