function list = zq_build(outdir, srcdir)
%ZQ_BUILD  Build the five functions into this folder, in MATLAB or in Octave.
%   ZQ_BUILD builds zq_statefilter_stream, zq_expsmooth_low, zq_expsmooth_high, zq_bcast_plus
%   and zq_bcast_times from the sources of the zq source tree this folder belongs to, and writes
%   them into the folder of this file, beside their help files: MEX files in MATLAB, Octave's own
%   .oct files in Octave.
%   ZQ_BUILD(OUTDIR) writes them into OUTDIR instead, with copies of the design functions
%   zq_tf2ss.m and zq_settled_state.m, which need no build.
%   ZQ_BUILD(OUTDIR, SRCDIR) takes the sources from the source tree SRCDIR.
%   LIST = ZQ_BUILD('-list', SRCDIR) builds nothing and returns the sources of each function for
%   this host, one row {function, {files...}} per function.
%
%   Each function is its entry SRCDIR/<subsystem>/<function>.cpp, the other .cpp files of its
%   subsystem folder (its kernels) and the layers under them: the host binding, SRCDIR/host/*.cpp
%   except the files named octave_*.cpp (the adapter of Octave's MEX layer, which this script
%   does not build), and the vector, thread and memory layers, SRCDIR/simd/*.cpp,
%   SRCDIR/threads/*.cpp and SRCDIR/memory/*.cpp; in Octave also the native host,
%   SRCDIR/octave_native/*.cpp, which implements the host calls over Octave's own values.
%
%   In MATLAB the functions are built with MATLAB's mex command and 32-bit array dimensions
%   (-compatibleArrayDims), as they use 32-bit counts; in Octave with mkoctfile, one .oct file
%   per function.  Both compile C++17 with contraction of multiplies and adds into fused
%   operations turned off and without fast-math, so every build rounds every product and sum
%   alike.
%
%   See also ZQ_DEMO, MEX, MKOCTFILE.

here = fileparts(mfilename('fullpath'));
if nargin < 1 || isempty(outdir)
  outdir = here;
end
if nargin < 2 || isempty(srcdir)
  srcdir = fileparts(here);
end
if ~exist(fullfile(srcdir, 'host', 'gateway.cpp'), 'file')
  error('zq:build', 'zq_build: %s is not a zq source tree (no host/gateway.cpp).', srcdir);
end
listing = strcmp(outdir, '-list');
if ~listing && ~exist(outdir, 'dir')
  mkdir(outdir);
end

% The folders of the layers that every function is built on.
layers = {'host', 'simd', 'threads', 'memory'};
targets = {'statespace', 'zq_statefilter_stream'
           'expsmooth',  'zq_expsmooth_low'
           'expsmooth',  'zq_expsmooth_high'
           'bcast',      'zq_bcast_plus'
           'bcast',      'zq_bcast_times'};
in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
list = cell(size(targets, 1), 2);

for k = 1:size(targets, 1)
  fn = targets{k, 2};
  sources = zq_build_sources(srcdir, layers, targets{k, 1}, fn, in_octave);
  list(k, :) = {fn, sources};
  if listing
    continue;
  end
  includes = cellfun(@(d) ['-I' fullfile(srcdir, d)], [layers, targets(k, 1)], 'UniformOutput', false);
  fprintf('zq_build: %s\n', fn);
  if in_octave
    includes{end + 1} = ['-I' fullfile(srcdir, 'octave_native')];
    build_octave(outdir, fn, includes, sources, fullfile(srcdir, 'octave_native', 'oct_exports.map'));
  else
    build_matlab(outdir, fn, includes, sources);
  end
end
if ~listing && ~same_folder(outdir, here)
  copyfile(fullfile(here, 'zq_tf2ss.m'), outdir);
  copyfile(fullfile(here, 'zq_settled_state.m'), outdir);
end
end

function same = same_folder(a, b)
% Whether two names (relative or absolute) name one folder.
back = cd(a);
a = pwd();
cd(back);
same = strcmp(a, b);
end

function sources = zq_build_sources(srcdir, layers, subsystem, fn, in_octave)
% The sources of one function: its entry, its subsystem's other non-entry files, the layers.
own = dir(fullfile(srcdir, subsystem, '*.cpp'));
own = sort({own.name});
kernels = own(~strncmp(own, 'zq_', 3));
layer_files = {};
for l = 1:numel(layers)
  found = dir(fullfile(srcdir, layers{l}, '*.cpp'));
  found = sort({found.name});
  found = found(~strncmp(found, 'octave_', 7));
  layer_files = [layer_files, cellfun(@(f) fullfile(srcdir, layers{l}, f), found, ...
                                    'UniformOutput', false)]; %#ok<AGROW>
end
if in_octave
  native = dir(fullfile(srcdir, 'octave_native', '*.cpp'));
  native = sort({native.name});
  layer_files = [layer_files, cellfun(@(f) fullfile(srcdir, 'octave_native', f), native, ...
                                    'UniformOutput', false)];
end
sources = [{fullfile(srcdir, subsystem, [fn '.cpp'])}, ...
           cellfun(@(f) fullfile(srcdir, subsystem, f), kernels, 'UniformOutput', false), ...
           layer_files];
end

function build_octave(outdir, fn, includes, sources, export_map)
% One .oct file, whose installer is named after the function (ZQ_FUNCTION) and is its only
% export.  mkoctfile reads its compiler flags from the environment; they are restored afterwards.
% -Wno-psabi: GCC's note on how wide vectors are passed does not apply (none crosses a call).
target = fullfile(outdir, [fn '.oct']);
flags = '-O2 -std=c++17 -ffp-contract=off -fno-fast-math -fvisibility=hidden -Wno-psabi';
if ~isempty(regexp(computer(), '^i.86', 'once'))
  flags = [flags ' -msse2 -mfpmath=sse'];   % 32-bit x86: no x87 extended precision
end
saved = getenv('CXXFLAGS');
setenv('CXXFLAGS', flags);
try
  [output, status] = mkoctfile(['-DZQ_FUNCTION=' fn], '-o', target, includes{:}, sources{:}, ...
                               ['-Wl,--version-script=' export_map]);
catch err
  setenv('CXXFLAGS', saved);
  rethrow(err);
end
setenv('CXXFLAGS', saved);
if status ~= 0
  error('zq:build', 'zq_build: mkoctfile failed for %s:\n%s', target, output);
end
end

function build_matlab(outdir, fn, includes, sources)
% MATLAB's mex: 32-bit array dimensions and the separate-complex API (mxGetPr), and the
% compiler's flags extended, not replaced, by the project's.
compiler = mex.getCompilerConfigurations('C++', 'Selected');
x86_32 = any(strcmp(computer('arch'), {'win32', 'glnx86'}));
if ~isempty(compiler) && strncmpi(compiler(1).ShortName, 'MSVC', 4)
  % Microsoft's compiler takes the standard C++ path of simd/simd.h.  C++17; /fp:precise keeps
  % the order and the rounding of every operation (given last, it wins over any other /fp
  % option).  No multiply and add is fused: no /fp:contract, no /arch with fused multiply-add
  % (AVX2 and later), and simd/simd.h turns fp_contract off for the releases before 2022, which
  % contract under /fp:precise.  32-bit: doubles in SSE2 registers (/arch:SSE2), not the x87 unit.
  flags = {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise'};
  if x86_32
    flags = {[flags{1} ' /arch:SSE2']};
  end
else
  flags = {'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math -Wno-psabi'};
  if x86_32
    flags = {[flags{1} ' -msse2 -mfpmath=sse']};   % no x87 extended precision
  end
end
mex('-compatibleArrayDims', '-outdir', outdir, '-output', fn, ...
    flags{:}, includes{:}, sources{:});
end
