function zq_not_built(name)
%ZQ_NOT_BUILT  Refuse a call to a compiled function that is not built beside its help file.
%   ZQ_NOT_BUILT(NAME) is the body of the help file NAME.m of each compiled function, which runs
%   only when no MEX or .oct file of NAME comes before it on the path.  It raises zq:notBuilt with
%   what builds the function, or where it is built, as seen from the folder of the help file (the
%   folder above this one):
%     an installed Octave package, whose packinfo folder is in that folder or the one above it
%       (the package's .oct files and their help files are in a folder of their own inside it):
%       install the package again;
%     the matlab folder of a source tree (zq_build.m beside the help file, CMakeLists.txt in the
%       folder above): run zq_build there; in Octave also the folders that make built the
%       function in and the package that make wrote, where they exist;
%     any other folder (one that zq_build(OUTDIR) wrote, a bundle of make dist): run zq_build in
%       a source tree, or in Octave install the package.

here = fileparts(fileparts(mfilename('fullpath')));
root = fileparts(here);
in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if in_octave
  file = [name '.oct'];
else
  file = [name '.' mexext];
end
package = {here, root};
package = package(cellfun(@(d) exist(fullfile(d, 'packinfo'), 'dir') ~= 0, package));
if in_octave && ~isempty(package)
  error('zq:notBuilt', ['%s is not built: the zq package in %s was installed without ' ...
        '%s. Install the package again (pkg install -local zq-<version>.tar.gz, then ' ...
        'pkg load zq), or run zq_build in the matlab folder of a zq source tree.'], ...
        name, package{1}, file);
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
