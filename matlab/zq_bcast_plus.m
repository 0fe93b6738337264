function Y = zq_bcast_plus(X, V)
%ZQ_BCAST_PLUS  Add a row, a column or a scalar to a matrix, element by element.
%   Y = ZQ_BCAST_PLUS(X, V) adds V to X element by element, V spread over X by its shape:
%       V 1 x N   Y(i, j) = X(i, j) + V(j)     one value per column
%       V M x 1   Y(i, j) = X(i, j) + V(i)     one value per row
%       V 1 x 1   Y(i, j) = X(i, j) + V        every element
%   tested in that order, so for a square X a row V is added by column and a column V by row.
%   Each element of Y is one rounded addition.
%
%   X   M x N double.
%   V   1 x N, M x 1 or 1 x 1 double.
%   Y   M x N double.
%
%   An N-d array is taken as its M x (N*P...) matrix, its later dimensions joined into columns:
%   an X of size M x N x P is the M x (N*P) matrix, so a row V then holds N*P values, one per
%   column of that matrix, and Y comes back M x (N*P); V is taken the same way.
%
%   Unlike X + V with implicit expansion: a V of X's own shape is refused, unless X is a single
%   row or a single column (then V is that row or column), and there is no outer expansion (a
%   column X with a row V, or a row X with a column V, is refused).  Y must be asked for: a
%   bare call at the prompt is refused.
%       X = magic(4);
%       Y = zq_bcast_plus(X, -mean(X, 1));      % each column minus its mean
%       Y = zq_bcast_plus(Y, [1; 2; 3; 4]);     % then 1, 2, 3, 4 added to the rows
%
%   Threads: a large call splits the columns of X over threads, at most one per CPU the process
%   may run on; a small call (a 256 x 256 X, say) runs on the calling thread alone.  The results
%   are the same bits for any number of threads.  The environment variable ZQ_NUM_THREADS caps
%   the count: setenv('ZQ_NUM_THREADS', '1') before a call (or in the shell before starting
%   MATLAB or Octave) keeps every call on one thread, beside parallel workers for instance.  Any
%   value other than a whole number from 1 up, in digits alone, is ignored.
%
%   Errors (Octave puts "zq_bcast_plus: " before each message):
%       Two inputs required.
%       One output required.
%       Do not match dim                      (any other shape of V)
%       X must be a real double matrix.       (single, integer, logical, char, complex or
%       V must be a real double matrix.        sparse)
%       X is too large for 32-bit indexing.   (and the same for V)
%
%   See also ZQ_BCAST_TIMES, PLUS, BSXFUN.

% Not built here: the error says what builds it, or where it is built.
zq_not_built(mfilename());
end
