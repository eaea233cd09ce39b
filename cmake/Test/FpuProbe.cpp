// Code for which an i686 compiler that may use the x87 unit or MMX registers
// does so: floating-point arithmetic and a 64-bit atomic load.
double
Scale (
  double  Value
  )
{
  return Value * 3.0;
}

unsigned long long
LoadOnce (
  unsigned long long  *Value
  )
{
  return __atomic_load_n (Value, __ATOMIC_SEQ_CST);
}
