function [Y, Zf] = zq_sosfilter_stream(sos, X, Z)
%ZQ_SOSFILTER_STREAM  One block of a cascade of second-order sections.
%   [Y, ZF] = ZQ_SOSFILTER_STREAM(SOS, X, Z) filters the block X (D x T, one row per channel)
%   through the L sections of SOS (L x 6, one row [b0 b1 b2 a0 a1 a2] per section) from the
%   state Z (D x 2L, columns 2s-1 and 2s section s's state, the layout of ZQ_SOS2SS), and
%   returns the output Y and the state ZF after the block.
%
%   See also ZQ_SOS2SS, ZQ_STATEFILTER_STREAM, FILTER.

% Not built: what builds it, or finds it built, from where this file is.
name = 'zq_sosfilter_stream';
here = fileparts(mfilename('fullpath'));
root = fileparts(here);
in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if in_octave
  file = [name '.oct'];
else
  file = [name '.' mexext];
end
if in_octave && exist(fullfile(here, 'packinfo'), 'dir')
  error('zq:notBuilt', ['%s is not built: the zq package in %s was installed without ' ...
        '%s. Install the package again (pkg install -local zq-<version>.tar.gz, then ' ...
        'pkg load zq), or run zq_build in the matlab folder of a zq source tree.'], ...
        name, here, file);
end
if ~exist(fullfile(here, 'zq_build.m'), 'file') || ~exist(fullfile(root, 'CMakeLists.txt'), 'file')
  how = 'Run zq_build in the matlab folder of a zq source tree, which builds it there';
  if in_octave
    how = [how ', or install the zq package (pkg install -local zq-<version>.tar.gz, ' ...
           'then pkg load zq)'];
  end
  error('zq:notBuilt', '%s is not built here (no %s in %s). %s.', name, file, here, how);
end
how = sprintf('run zq_build in %s, which builds it there', here);
if in_octave
  made = {'octave-native', '.oct'; 'octave', '.mex'};
  for k = 1:size(made, 1)
    folder = fullfile(root, 'build', 'dev', made{k, 1});
    if exist(fullfile(folder, [name made{k, 2}]), 'file')
      how = sprintf('%s; or put the folder make built it in on the path: addpath(''%s'')', ...
                    how, folder);
      break;
    end
  end
  archive = dir(fullfile(root, 'build', 'dev', 'zq-*.tar.gz'));
  if ~isempty(archive)
    how = sprintf(['%s; or install the package make wrote: pkg install -local %s, then ' ...
                   'pkg load zq'], how, fullfile(root, 'build', 'dev', archive(end).name));
  end
end
error('zq:notBuilt', '%s is not built here (no %s in %s). To call it, %s.', name, file, here, ...
      how);
end
